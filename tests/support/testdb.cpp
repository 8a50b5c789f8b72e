#include "testdb.h"

#include "services/db/migrations/migrationcatalogue.h"

#include <QAtomicInt>
#include <QFile>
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

bool overwriteTablePages(const QString &path, const QString &table)
{
    const QString name = QStringLiteral("overwrite-pages");
    qint64 pageSize = 0;
    qint64 rootPage = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery query(db);
            query.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
            if (query.exec(QStringLiteral("PRAGMA page_size")) && query.next())
                pageSize = query.value(0).toLongLong();
            query.prepare(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE type = 'table' AND name = ?"));
            query.addBindValue(table);
            if (query.exec() && query.next())
                rootPage = query.value(0).toLongLong();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    QFile file(path);
    if (pageSize <= 0 || rootPage <= 1 || !file.open(QIODevice::ReadWrite)
        || !file.seek((rootPage - 1) * pageSize)
        || file.write(QByteArray(pageSize, char(0xA5))) != pageSize) {
        qWarning() << "overwriteTablePages: no page of" << table << "in" << path;
        return false;
    }
    return true;
}
