#include "damagedfilesalvage.h"

#include "shared/dbdamagemark.h"

#include <QAtomicInt>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUrl>

namespace {
// Read-only, but not immutable: rows committed since the last checkpoint are
// only in the kept file's log, which an immutable open would not read.
QString readOnlyUri(const QString &path)
{
    QUrl url = QUrl::fromLocalFile(path);
    url.setQuery(QStringLiteral("mode=ro"));
    return url.toString(QUrl::FullyEncoded);
}

// The highest id the journal `table` of `db` ever gave, -1 when it cannot be
// read.
qint64 lastJournalId(const QSqlDatabase &db, const QString &table)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = ?"));
    query.addBindValue(table);
    if (query.exec())
        return query.next() ? query.value(0).toLongLong() : 0;
    // The AUTOINCREMENT bookkeeping itself is damaged: the table's own end.
    if (query.exec(QStringLiteral("SELECT max(id) FROM %1").arg(table)) && query.next())
        return query.value(0).toLongLong();
    return -1;
}
}

DamagedFileSalvage::DamagedFileSalvage(const QString &keptPath)
{
    static QAtomicInt counter;
    m_connection = QStringLiteral("vx4-damaged-point-%1").arg(counter.fetchAndAddRelaxed(1));
    m_kept = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    m_kept.setDatabaseName(readOnlyUri(keptPath));
    m_kept.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"));
    m_kept.open();
}

DamagedFileSalvage::~DamagedFileSalvage()
{
    m_kept.close();
    m_kept = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connection);
}

QString DamagedFileSalvage::domain()
{
    if (!m_kept.isOpen())
        return {};
    QSqlQuery query(m_kept);
    if (query.exec(QStringLiteral("SELECT value FROM config WHERE key = 'domain'")) && query.next())
        return query.value(0).toString();
    return {};
}

DamagedFileSalvage::JournalCount DamagedFileSalvage::carryUnsentJournals(
    const QSqlDatabase &target, QString *failure, const std::function<QString()> &alongside)
{
    JournalCount count;
    QSqlDatabase writer = target;
    if (!writer.transaction()) {
        if (failure)
            *failure = writer.lastError().text();
        return {0, m_kept.isOpen() ? 0 : -1};
    }
    QString writeError;
    if (!m_kept.isOpen())
        count.unread = -1;
    for (const QString &table : {QStringLiteral("sync"), QStringLiteral("http_sync")}) {
        if (!m_kept.isOpen())
            break;
        // Every row in id order, the sent ones too: where a read stops tells
        // how many rows could not be read.
        QSqlQuery read(m_kept);
        read.setForwardOnly(true);
        const bool started = read.exec(
            QStringLiteral("SELECT id, is_sync, uuid, entity_uuid, name, body, updated_by, updated_at "
                           "FROM %1 ORDER BY id")
                .arg(table));
        QSqlQuery insert(writer);
        insert.prepare(QStringLiteral("INSERT INTO %1 (uuid, entity_uuid, name, body, is_sync, "
                                      "updated_by, updated_at) VALUES (?, ?, ?, ?, 0, ?, ?)")
                           .arg(table));
        qint64 lastRead = 0;
        while (started && writeError.isEmpty() && read.next()) {
            lastRead = read.value(0).toLongLong();
            if (read.value(1).toInt() != 0)
                continue;
            for (int column = 2; column < 8; ++column)
                insert.addBindValue(read.value(column));
            if (!insert.exec())
                writeError = insert.lastError().text();
            else
                ++count.carried;
        }
        if (!writeError.isEmpty())
            break;
        if (started && !read.lastError().isValid())
            continue; // read to its end
        const QSqlError stop = read.lastError();
        read.finish();
        // A journal the file never had (an older schema) holds nothing.
        if (!DbDamageMark::isDamageError(stop)
            && stop.databaseText().startsWith(QLatin1String("no such table")))
            continue;
        const qint64 last = lastJournalId(m_kept, table);
        if (last < 0 || count.unread < 0)
            count.unread = -1;
        else
            count.unread += int(qMax<qint64>(0, last - lastRead));
    }
    if (writeError.isEmpty() && alongside)
        writeError = alongside();
    if (writeError.isEmpty() && writer.commit())
        return count;
    if (failure)
        *failure = writeError.isEmpty() ? writer.lastError().text() : writeError;
    writer.rollback();
    return {0, count.unread};
}
