#include "dbtuning.h"

#include "shared/logging.h"

#include <QSqlError>
#include <QSqlQuery>

void DbTuning::applyPragmas(QSqlDatabase &db)
{
    if (!db.isOpen()) {
        VX_WARNING("[DB] op=applyPragmas status=skipped reason=notOpen conn=" << db.connectionName());
        return;
    }
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA journal_mode=WAL"))) {
        VX_WARNING("[DB] op=applyPragmas status=error pragma=journal_mode conn="
                   << db.connectionName() << " err=" << query.lastError().text().trimmed());
        return;
    }
    const QString mode = query.next() ? query.value(0).toString() : QString();
    VX_INFO("[DB] op=applyPragmas status=ok conn=" << db.connectionName() << " journalMode=" << mode);
}

bool DbTuning::checkpoint(QSqlDatabase &db, const QString &label)
{
    if (!db.isOpen()) {
        VX_WARNING("[DB] op=checkpoint db=" << label << " status=skipped reason=notOpen");
        return false;
    }
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"))) {
        VX_WARNING("[DB] op=checkpoint db=" << label << " status=error err="
                   << query.lastError().text().trimmed());
        return false;
    }
    // One row: busy (1 when a reader or writer kept it from completing),
    // the frames in the log, the frames moved into the file.
    if (!query.next()) {
        VX_WARNING("[DB] op=checkpoint db=" << label << " status=error err="
                   << query.lastError().text().trimmed());
        return false;
    }
    const int busy = query.value(0).toInt();
    const int logFrames = query.value(1).toInt();
    const int checkpointed = query.value(2).toInt();
    if (busy != 0) {
        VX_WARNING("[DB] op=checkpoint db=" << label << " status=busy log=" << logFrames
                                            << " checkpointed=" << checkpointed);
        return false;
    }
    VX_INFO("[DB] op=checkpoint db=" << label << " status=ok log=" << logFrames
                                     << " checkpointed=" << checkpointed);
    return true;
}
