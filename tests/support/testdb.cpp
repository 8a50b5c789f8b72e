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

namespace {
// Runs `statements` on `path` through a connection of its own; the first
// value of the last statement's first row, or an invalid value.
QVariant runOnOwnConnection(const QString &path, const QStringList &statements, bool *ok)
{
    static QAtomicInt counter;
    const QString name = QStringLiteral("testdb-own-%1").arg(counter.fetchAndAddRelaxed(1));
    QVariant last;
    *ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        *ok = db.open();
        for (const QString &sql : statements) {
            if (!*ok)
                break;
            QSqlQuery query(db);
            *ok = query.exec(sql);
            if (!*ok)
                qWarning() << "testdb:" << sql << query.lastError().text();
            last = query.next() ? query.value(0) : QVariant();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return last;
}

quint32 be(const QByteArray &bytes, int at, int size)
{
    quint32 value = 0;
    for (int i = 0; i < size; ++i)
        value = (value << 8) | quint32(uchar(bytes.at(at + i)));
    return value;
}
}

bool insertOrders(const QString &path, int count)
{
    bool ok = false;
    runOnOwnConnection(
        path,
        {QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                        "INSERT INTO `order` (uuid, shift_uuid, number, created_at, updated_at) "
                        "SELECT printf('order-%04d', i), 'shift-1', i, i, i FROM n")
             .arg(count)},
        &ok);
    return ok;
}

bool insertPaidReceipts(const QString &path, const QString &orderUuid, int count)
{
    bool ok = false;
    runOnOwnConnection(
        path,
        {QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                        "INSERT INTO receipt (uuid, order_uuid, type, is_paid, total_amount, "
                        "discount_amount, created_at, updated_at) "
                        "SELECT printf('r-%04d', i), '%2', 'full', 1, 500, 0, i, i FROM n")
             .arg(count)
             .arg(orderUuid)},
        &ok);
    return ok;
}

qint64 firstUnreadableRowid(const QString &path, const QString &table)
{
    static QAtomicInt counter;
    const QString name = QStringLiteral("testdb-scan-%1").arg(counter.fetchAndAddRelaxed(1));
    qint64 unreadable = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery query(db);
            qint64 last = 0;
            if (query.exec(QStringLiteral("SELECT rowid FROM `%1` ORDER BY rowid").arg(table))) {
                while (query.next())
                    last = query.value(0).toLongLong();
                if (query.lastError().isValid())
                    unreadable = last + 1;
            } else {
                unreadable = 1;
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return unreadable;
}

bool overwriteMiddleLeafPage(const QString &path, const QString &table)
{
    bool ok = false;
    const qint64 pageSize =
        runOnOwnConnection(path, {QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"),
                                  QStringLiteral("PRAGMA page_size")},
                           &ok)
            .toLongLong();
    qint64 page = runOnOwnConnection(
                      path,
                      {QStringLiteral("SELECT rootpage FROM sqlite_master WHERE type = 'table' "
                                      "AND name = '%1'")
                           .arg(table)},
                      &ok)
                      .toLongLong();
    QFile file(path);
    if (!ok || pageSize <= 0 || page <= 1 || !file.open(QIODevice::ReadWrite)) {
        qWarning() << "overwriteMiddleLeafPage: no table" << table << "in" << path;
        return false;
    }
    // Down the interior pages (type 5) through their middle child to a leaf.
    for (;;) {
        file.seek((page - 1) * pageSize);
        const QByteArray bytes = file.read(pageSize);
        if (bytes.size() != pageSize || uchar(bytes.at(0)) != 5)
            break;
        const int cells = int(be(bytes, 3, 2));
        const int cellOffset = int(be(bytes, 12 + 2 * (cells / 2), 2));
        page = cells > 0 ? qint64(be(bytes, cellOffset, 4)) : qint64(be(bytes, 8, 4));
    }
    file.seek((page - 1) * pageSize);
    const bool written = file.write(QByteArray(pageSize, char(0xA5))) == pageSize;
    file.close();
    // A change through the log makes the other connections drop their cache.
    runOnOwnConnection(path, {QStringLiteral("PRAGMA user_version = 7")}, &ok);
    if (!written || !ok)
        qWarning() << "overwriteMiddleLeafPage: could not overwrite page" << page << "of" << path;
    return written && ok;
}
