#include "testdb.h"

#include "services/db/migrations/migrationcatalogue.h"

#include <QAtomicInt>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QtDebug>

namespace {
bool buildSchema(QSqlDatabase &db)
{
    if (!db.transaction())
        return false;
    QStringList values;
    for (const auto &migration : pointMigrations())
        values << QStringLiteral("('%1')").arg(migration->name());
    QSqlQuery query(db);
    if (cumulativeMigration()->up(db)
        && query.exec(QStringLiteral("INSERT INTO migrations (name) VALUES ")
                      + values.join(QStringLiteral(", ")))
        && db.commit())
        return true;
    qWarning() << "createMigratedPointDb:" << query.lastError().text() << db.lastError().text();
    db.rollback();
    return false;
}
}

QString createMigratedPointDb(const QString &path)
{
    static QAtomicInt counter;
    const QString connection = QStringLiteral("testdb-%1").arg(counter.fetchAndAddRelaxed(1));
    bool built = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        if (db.open())
            built = buildSchema(db);
        else
            qWarning() << "createMigratedPointDb: cannot open" << path << db.lastError().text();
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return built ? path : QString();
}
