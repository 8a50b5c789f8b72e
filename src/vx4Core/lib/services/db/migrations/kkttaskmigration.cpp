#include "kkttaskmigration.h"

#include "services/db/migrations/migrationscript.h"

QString KktTaskMigration::name() const
{
    return QStringLiteral("KktTaskMigration");
}

bool KktTaskMigration::up(const QSqlDatabase &db)
{
    // Rebuilt rather than altered: SQLite refuses a NOT NULL column without a
    // default on a table with rows, and the tasks must survive. A task keeps
    // its time as created_at; its register is not known by uuid yet, so
    // kkt_uuid starts empty.
    return MigrationScript(db, VX_MIGRATION_SITE, name())
        .up({
            "CREATE TABLE kkt_task_new (uuid TEXT PRIMARY KEY,kkt_name TEXT NOT NULL,"
            "name TEXT NOT NULL,body TEXT NOT NULL,answer TEXT DEFAULT '{}',error_code INTEGER,"
            "error_message TEXT,is_completed NUMERIC NOT NULL,kkt_uuid TEXT NOT NULL,"
            "completed_at INTEGER,created_by INTEGER,created_at INTEGER NOT NULL,"
            "updated_at INTEGER,UNIQUE (\"uuid\" ASC) ON CONFLICT REPLACE)",
            "INSERT INTO kkt_task_new (uuid, kkt_name, name, body, answer, error_code,"
            " error_message, is_completed, kkt_uuid, created_at)"
            " SELECT uuid, kkt_name, name, body, answer, error_code, error_message,"
            " is_completed, '', timestamp FROM kkt_task",
            "DROP TABLE kkt_task",
            "ALTER TABLE kkt_task_new RENAME TO kkt_task",
        });
}

bool KktTaskMigration::down(const QSqlDatabase &db)
{
    // The way back is a rebuild as well, so that the tasks survive it. Only a
    // reshaped table is rebuilt: where up never ran there is nothing to take
    // back, and a copy from the wrong shape must not be followed by the drop.
    MigrationScript script(db, VX_MIGRATION_SITE, name());
    const bool reshaped =
        MigrationScript::columnExists(script.query(), QStringLiteral("kkt_task"),
                                      QStringLiteral("created_at"))
        && !MigrationScript::columnExists(script.query(), QStringLiteral("kkt_task"),
                                          QStringLiteral("timestamp"));
    if (!reshaped)
        return script.down({});
    return script.downChecked({
        "CREATE TABLE kkt_task_old (uuid TEXT PRIMARY KEY,timestamp INTEGER NOT NULL,"
        "kkt_name TEXT NOT NULL,kkt_fiskalnumber TEXT NOT NULL,name TEXT NOT NULL,"
        "body TEXT NOT NULL,answer TEXT DEFAULT '{}',error_code INTEGER,error_message TEXT,"
        "is_completed NUMERIC NOT NULL,UNIQUE (\"uuid\" ASC) ON CONFLICT REPLACE)",
        "INSERT INTO kkt_task_old (uuid, timestamp, kkt_name, kkt_fiskalnumber, name, body,"
        " answer, error_code, error_message, is_completed)"
        " SELECT uuid, created_at, kkt_name, kkt_uuid, name, body, answer, error_code,"
        " error_message, is_completed FROM kkt_task",
        "DROP TABLE kkt_task",
        "ALTER TABLE kkt_task_old RENAME TO kkt_task",
    });
}
