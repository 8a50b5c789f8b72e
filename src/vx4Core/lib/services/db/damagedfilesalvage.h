#pragma once

#include <QSqlDatabase>
#include <QString>
#include <functional>

// Reads what a point database set aside as damaged still holds that the
// display must not lose: the point's domain (to sign in and pull the point
// again by itself) and the journal rows not yet sent (changes the display
// accepted, some of them answered "ok" to other terminals). The kept file is
// only read, its write-ahead log included, and nothing of it is changed; a
// read stops at the first damaged page.
class DamagedFileSalvage
{
public:
    // What the journals gave: rows carried over, and rows that could not be
    // read (past the first damaged page, sent or not: at most this many;
    // -1 when not even that could be read).
    struct JournalCount {
        int carried = 0;
        int unread = 0;
    };

    explicit DamagedFileSalvage(const QString &keptPath);
    ~DamagedFileSalvage();
    DamagedFileSalvage(const DamagedFileSalvage &) = delete;
    DamagedFileSalvage &operator=(const DamagedFileSalvage &) = delete;

    // The point's domain, or empty when it cannot be read.
    QString domain();
    // Copies the unsent rows of `sync` and `http_sync` into the same tables
    // of `target`, in their order, with their uuids, bodies and authors as
    // they were (a row the server already took arrives as the same row, and
    // the server applies rows as upserts). All rows of both journals are
    // written in one transaction, or none (`failure` then says why).
    // `alongside`, when given, runs in that transaction before its commit,
    // also when the kept file cannot be read at all; a reason it returns
    // rolls everything back and becomes the failure.
    JournalCount carryUnsentJournals(const QSqlDatabase &target, QString *failure,
                                     const std::function<QString()> &alongside = {});

private:
    QString m_connection;
    QSqlDatabase m_kept;
};
