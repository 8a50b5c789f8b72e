#include "initlogmigration.h"

#include "shared/logging.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {
bool execStep(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery query(db);
    if (query.exec(sql))
        return true;
    VX_WARNING("[DB] op=migrate status=error db-error=" << query.lastError().text());
    return false;
}
}

QString InitLogMigration::name() const
{
    return QStringLiteral("InitLogMigration");
}

bool InitLogMigration::up(const QSqlDatabase &db)
{
    VX_DEBUG("[DB] op=migrate msg=InitLogMigration:up start");
    const bool ok =
        execStep(db, QStringLiteral("CREATE TABLE IF NOT EXISTS migrations (id INTEGER PRIMARY KEY "
                                    "AUTOINCREMENT,name TEXT NOT NULL)"))
        && execStep(db, QStringLiteral(
                            "CREATE TABLE IF NOT EXISTS logs (id INTEGER PRIMARY KEY AUTOINCREMENT,"
                            "timestamp INTEGER NOT NULL,level INTEGER NOT NULL,message TEXT NOT NULL,"
                            "file TEXT,line NUMERIC NOT NULL,function TEXT NOT NULL,is_sync INTEGER "
                            "NOT NULL)"));
    if (ok)
        VX_DEBUG("[DB] op=migrate msg=InitLogMigration:up end");
    return ok;
}

bool InitLogMigration::down(const QSqlDatabase &db)
{
    const bool migrationsDropped = execStep(db, QStringLiteral("DROP TABLE IF EXISTS migrations"));
    const bool logsDropped = execStep(db, QStringLiteral("DROP TABLE IF EXISTS logs"));
    return migrationsDropped && logsDropped;
}
