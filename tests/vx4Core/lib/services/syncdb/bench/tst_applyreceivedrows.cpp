#include "appcore/appenv.h"
#include "entities/receiptitem.h"
#include "entities/rowcodec.h"
#include "benchfigures.h"
#include "busypointdb.h"
#include "fakeserver.h"
#include "logic/logicservice.h"
#include "pointdbfixture.h"
#include "services/syncdb/backsyncdbservice.h"
#include "services/syncdb/shared/entitiesupdater.h"
#include "services/vxapi/vxapi.h"
#include "shared/compression/gzip.h"
#include "testrunner.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlRecord>
#include <QSqlQuery>
#include <QtTest>
#include <algorithm>
#include <atomic>

namespace {
constexpr int Rows = 10000;
const char *const kColumns[] = {"uuid",  "receipt_uuid", "comment",    "price",
                                "quantity", "total",     "created_at", "updated_at"};

// A received item of the current shift's receipts, new to this point.
QJsonObject item(int i, qint64 updatedAt)
{
    return {{"uuid", QStringLiteral("received-%1").arg(i)},
            {"receipt_uuid", BusyPoint::receiptUuid(i % 300)},
            {"comment", QStringLiteral("Item %1").arg(i)},
            {"price", 1000 + i},
            {"quantity", 1.0},
            {"total", 1000 + i},
            {"created_at", 1700000000},
            {"updated_at", updatedAt}};
}

double perSecond(qint64 ns)
{
    return ns > 0 ? Rows * 1e9 / double(ns) : 0;
}

// A figure of this process from /proc/self/status ("VmHWM", "VmRSS"), in MiB.
double processMiB(const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').first().toDouble() / 1024;
    }
    return 0;
}
}

// Received receipt items applied through the updater on a busy point's
// database, next to a plain loop of one prepared insert per row in one
// transaction on the same database, with the same rows.
class BenchApplyReceivedRows : public QObject
{
    Q_OBJECT
private slots:
    // The size of a first pull of this point: every row of its order tables
    // as the server writes them (every column, nulls included), in compact
    // JSON, plain and gzipped; the whole history and the current shift alone.
    // The client's reply limit is stated next to it.
    void firstPullAnswerSize()
    {
        PointDbFixture db(PointDbFixture::Migrated);
        QVERIFY(db.isReady());
        QVERIFY(BusyPoint::fill(db.db()));
        const QString shift = BusyPoint::currentShiftUuid();
        const QList<QPair<QString, QString>> tables = {
            {"shift", "uuid = :shift"},
            {"order", "shift_uuid = :shift"},
            {"receipt", "shift_uuid = :shift"},
            {"receipt_item", "receipt_uuid IN (SELECT uuid FROM receipt WHERE shift_uuid = :shift)"},
        };
        for (const bool wholeHistory : {true, false}) {
            QJsonObject answerTables;
            for (const auto &[table, filter] : tables) {
                QSqlQuery query(db.db());
                query.prepare(QStringLiteral("SELECT * FROM `%1`%2")
                                  .arg(table, wholeHistory ? QString() : " WHERE " + filter));
                if (!wholeHistory)
                    query.bindValue(":shift", shift);
                QVERIFY(query.exec());
                QJsonArray rows;
                while (query.next()) {
                    const QSqlRecord record = query.record();
                    QJsonObject row;
                    for (int i = 0; i < record.count(); ++i)
                        row.insert(record.fieldName(i), QJsonValue::fromVariant(record.value(i)));
                    rows.append(row);
                }
                answerTables.insert(table, rows);
            }
            const QByteArray answer =
                QJsonDocument(QJsonObject{{"timestamp", 1800000000}, {"tables", answerTables}})
                    .toJson(QJsonDocument::Compact);
            const QByteArray gzipped = gzipCompress(answer, 6);
            BenchFigures::print(QStringLiteral("first pull (%1): %2 MiB plain, %3 MiB gzip; "
                                               "reply limit %4 MiB")
                                    .arg(wholeHistory ? "whole history" : "current shift")
                                    .arg(answer.size() / 1048576.0, 0, 'f', 1)
                                    .arg(gzipped.size() / 1048576.0, 0, 'f', 1)
                                    .arg(VXAPI::defaultMaxReplyBytes / 1048576));
        }
    }

    // A pull whose plain reply is the largest under the client's limit
    // (58 MiB), served from a thread of its own: the time to the parsed
    // answer, the longest stop of this (GUI) thread meanwhile, and the
    // process's memory at its peak and once the answer is let go. Run with
    // GLIBC_TUNABLES=glibc.malloc.mmap_threshold=131072 it shows what the
    // display's fixed mapping threshold (MemoryTuning) changes.
    void pullOfTheLargestPlainReply()
    {
        constexpr int PullRows = 225000;
        QJsonArray rows;
        for (int i = 0; i < PullRows; ++i) {
            rows.append(QJsonObject{{"uuid", QString::number(i)}, {"comment", QString(205, 'c')},
                                    {"number", i}, {"updated_at", 1700000000 + i}});
        }
        QByteArray body = QJsonDocument(QJsonObject{{"timestamp", 7}, {"tables", QJsonObject{{"receipt_item", rows}}}})
                              .toJson(QJsonDocument::Compact);
        rows = QJsonArray();
        QVERIFY2(body.size() > 57 * 1048576 && body.size() < VXAPI::defaultMaxReplyBytes,
                 qPrintable(QString::number(body.size())));
        const double bodyMiB = body.size() / 1048576.0;

        ThreadedFakeServer serving;
        serving.server()->installAsProxy();
        const FakeResponse response = FakeResponse::raw(200, body);
        body = QByteArray();
        serving.server()->route("POST", QStringLiteral("/terminal/v2/sync-db"),
                                [response](const FakeRequest &) { return response; });
        serving.start();
        VXAPI api;
        api.setUseHttps(false);
        api.setHost(QStringLiteral("vx.test"));
        const APIFuture token = api.requestToken(QStringLiteral("point1"), QStringLiteral("dev-1"));
        QVERIFY(BenchFigures::spinUntil([&] { return token.isFinished(); }, 10000));
        const double before = processMiB("VmRSS");

        qint64 longestStall = 0;
        QElapsedTimer sinceTick;
        QTimer ticker;
        ticker.setInterval(2);
        QObject::connect(&ticker, &QTimer::timeout, [&] { longestStall = qMax(longestStall, sinceTick.restart()); });
        QElapsedTimer clock;
        clock.start();
        APIFuture sync = api.requestSyncDB(QJsonArray(), 0, {}, 60000);
        sinceTick.start();
        ticker.start();
        QVERIFY(BenchFigures::spinUntil([&] { return sync.isFinished(); }, 120000));
        const qint64 pullMs = clock.elapsed();
        ticker.stop();
        longestStall = qMax(longestStall, sinceTick.elapsed());
        QCOMPARE(sync.result().value("tables").toObject().value("receipt_item").toArray().size(), PullRows);
        sync = APIFuture();
        QCoreApplication::processEvents();
        const double after = processMiB("VmRSS");
        BenchFigures::print(QStringLiteral("pull of a %1 MiB plain reply: %2 ms to the answer, GUI thread "
                                           "stopped %3 ms at most; memory %4 MiB before, peak %5 MiB, "
                                           "%6 MiB once the answer is let go")
                                .arg(bodyMiB, 0, 'f', 1)
                                .arg(pullMs)
                                .arg(longestStall)
                                .arg(before, 0, 'f', 0)
                                .arg(processMiB("VmHWM"), 0, 'f', 0)
                                .arg(after, 0, 'f', 0));
    }

    void receiptItems()
    {
        PointDbFixture db(PointDbFixture::Migrated);
        QVERIFY(db.isReady());
        QVERIFY(BusyPoint::fill(db.db()));
        AppEnv env;
        LogicService logic(&env);
        EntitiesUpdater updater(&env, &logic);

        QJsonArray fresh;
        QJsonArray newer;
        for (int i = 0; i < Rows; ++i) {
            fresh.append(item(i, 1));
            newer.append(QJsonObject{{"uuid", QStringLiteral("received-%1").arg(i)},
                                     {"price", 2000 + i},
                                     {"updated_at", 2}});
        }

        // Untimed, so neither side pays alone for a cold cache or for growing
        // the file: the rows once through a plain insert, then taken out.
        {
            QVERIFY(db.exec("BEGIN IMMEDIATE"));
            QSqlQuery warm(db.db());
            QVERIFY(warm.prepare("INSERT INTO receipt_item (uuid, receipt_uuid) VALUES (?, ?)"));
            for (int i = 0; i < Rows; ++i) {
                warm.bindValue(0, QStringLiteral("received-%1").arg(i));
                warm.bindValue(1, BusyPoint::receiptUuid(i % 300));
                QVERIFY(warm.exec());
            }
            QVERIFY(db.exec("COMMIT"));
            QVERIFY(db.exec("DELETE FROM receipt_item WHERE uuid LIKE 'received-%'"));
        }

        const auto timeBatch = [&](const QJsonArray &rows) {
            QElapsedTimer timer;
            timer.start();
            QFuture<void> job = updater.update({{"receipt_item", rows}});
            // Counted, never waited on: waiting on a job the pool has not
            // started yet runs it on this thread instead (and with no event
            // loop turn between the job's end and the clock).
            updater.waitForJobs();
            job.waitForFinished();
            QCoreApplication::processEvents(); // its notices
            return timer.nsecsElapsed();
        };
        // A pool thread opens its own connection once, on its first batch;
        // stated apart, it is not a cost per batch.
        const qint64 firstNs = timeBatch(QJsonArray{item(Rows, 1)});
        QVERIFY(db.exec("DELETE FROM receipt_item WHERE uuid LIKE 'received-%'"));
        const qint64 insertNs = timeBatch(fresh);
        QCOMPARE(db.scalar("SELECT COUNT(*) FROM receipt_item WHERE uuid LIKE 'received-%'").toInt(), Rows);
        const qint64 mergeNs = timeBatch(newer);
        QCOMPARE(db.scalar("SELECT COUNT(*) FROM receipt_item WHERE uuid LIKE 'received-%' "
                           "AND price >= 2000 AND comment IS NOT NULL").toInt(),
                 Rows);

        // The reference: the same rows, one prepared insert each, one transaction.
        QVERIFY(db.exec("DELETE FROM receipt_item WHERE uuid LIKE 'received-%'"));
        QElapsedTimer timer;
        timer.start();
        QVERIFY(db.exec("BEGIN IMMEDIATE"));
        QSqlQuery insert(db.db());
        QVERIFY(insert.prepare("INSERT INTO receipt_item (uuid, receipt_uuid, comment, price, "
                               "quantity, total, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
        for (int i = 0; i < Rows; ++i) {
            const QJsonObject row = fresh.at(i).toObject();
            int column = 0;
            for (const char *key : kColumns)
                insert.bindValue(column++, row.value(QLatin1String(key)).toVariant());
            QVERIFY(insert.exec());
        }
        QVERIFY(db.exec("COMMIT"));
        const qint64 plainNs = timer.nsecsElapsed();

        // What writing whole records through QSqlQuery costs by itself: every
        // column of the record bound, the values built before the clock starts.
        QVERIFY(db.exec("DELETE FROM receipt_item WHERE uuid LIKE 'received-%'"));
        const QStringList columns = ReceiptItem().columns();
        QList<QVariantList> records;
        timer.start();
        for (int i = 0; i < Rows; ++i) {
            ReceiptItem record;
            record.fromJson(fresh.at(i).toObject());
            records.append(GadgetEngine<SyncEntityV2>::sqlBindValues(record, ReceiptItem::staticMetaObject, &record));
        }
        const qint64 recordsNs = timer.nsecsElapsed();
        // The same through the row codec the updater uses: records filled
        // from JSON and their values handed to a statement (here one that
        // only counts them).
        struct CountingSink {
            qint64 values = 0;
            void bindNull(int) { ++values; }
            void bindInteger(int, qint64) { ++values; }
            void bindReal(int, double) { ++values; }
            void bindText(int, const QString &) { ++values; }
        } sink;
        timer.start();
        for (int i = 0; i < Rows; ++i) {
            ReceiptItem record;
            RowCodec<ReceiptItem>::applyJson(record, fresh.at(i).toObject());
            RowCodec<ReceiptItem>::write(record, sink);
        }
        const qint64 codecNs = timer.nsecsElapsed();
        QCOMPARE(sink.values, qint64(Rows) * RowCodec<ReceiptItem>::columnCount());
        timer.start();
        QVERIFY(db.exec("BEGIN IMMEDIATE"));
        QSqlQuery whole(db.db());
        QVERIFY(whole.prepare(QStringLiteral("INSERT INTO receipt_item (%1) VALUES (%2)")
                                  .arg(columns.join(QStringLiteral(", ")),
                                       QStringList(columns.size(), QStringLiteral("?")).join(QStringLiteral(", ")))));
        for (const QVariantList &values : records) {
            for (int column = 0; column < values.size(); ++column)
                whole.bindValue(column, values.at(column));
            QVERIFY(whole.exec());
        }
        QVERIFY(db.exec("COMMIT"));
        const qint64 wholeNs = timer.nsecsElapsed();

        const QString target = QStringLiteral(">= half the reference");
        const auto againstWholeLoop = [&](qint64 ns) {
            return QStringLiteral("; against the %1-column loop (2c): ratio %2")
                .arg(columns.size())
                .arg(double(wholeNs) / double(ns), 0, 'f', 2);
        };
        BenchFigures::print(
            QStringLiteral("2. received receipt_item x%1 through EntitiesUpdater, new rows: ").arg(Rows)
            + BenchFigures::compare(perSecond(insertNs), perSecond(plainNs), QStringLiteral("rows/s"), target)
            + againstWholeLoop(insertNs)
            + QStringLiteral(" -- reference: plain prepared insert per row, one transaction"));
        BenchFigures::print(
            QStringLiteral("2b. the same rows again, newer and partial (merged into the stored rows): ")
            + BenchFigures::compare(perSecond(mergeNs), perSecond(plainNs), QStringLiteral("rows/s"), target)
            + againstWholeLoop(mergeNs));
        BenchFigures::print(
            QStringLiteral("2c. for comparison, the plain loop binding all %1 columns of the record: ")
                .arg(columns.size())
            + BenchFigures::compare(perSecond(wholeNs), perSecond(plainNs), QStringLiteral("rows/s"),
                                    QStringLiteral("none"))
            + QStringLiteral("; turning the received JSON into those values took %1 rows/s through the"
                             " property system, %2 rows/s through the row codec")
                  .arg(perSecond(recordsNs), 0, 'f', 0)
                  .arg(perSecond(codecNs), 0, 'f', 0));
        BenchFigures::print(QStringLiteral("2d. untimed above: the updater's first batch, one row, with its "
                                           "thread's connection opened: %1 ms")
                                .arg(firstNs / 1e6, 0, 'f', 1));
    }

    // A master's received batch at its receiver's stop. A batch's tables and
    // its journal are one transaction, given up at the next slice of rows or
    // of journal after the deadline and then rolled back; once its journal
    // is written it commits whatever the time. Figures: the whole batch
    // stored and journalled (the database's write lock held for all of it),
    // the tail past a deadline that falls in its tables or in its journal
    // (to the job's end, rollback included), and the commit after the
    // journal, the one step no deadline stops. Batches of dense orders (a
    // uuid and a time): the 16 MiB sync of 266,306 orders, and a sync of the
    // peer mesh's largest message, 64 MiB.
    void aMastersBatchAtTheStop_data()
    {
        QTest::addColumn<int>("orders");
        QTest::newRow("16 MiB sync") << 266306;
        QTest::newRow("64 MiB sync") << 1065220;
    }
    void aMastersBatchAtTheStop()
    {
        QFETCH(int, orders);
        PointDbFixture db(PointDbFixture::Migrated);
        QVERIFY(db.isReady());
        AppEnv env;
        LogicService logic(&env);
        AppEnv journalEnv;
        VXAPI api;
        BackSyncDBService backSync(&api, &journalEnv);
        QElapsedTimer clock;
        clock.start();
        std::atomic<qint64> journalBeganNs{0};
        std::atomic<qint64> journalEndedNs{0};
        std::atomic<EntitiesUpdater *> stopAsJournalBegins{nullptr};
        const auto journal = [&](const QJsonObject &changes) {
            journalBeganNs = clock.nsecsElapsed();
            if (EntitiesUpdater *updater = stopAsJournalBegins.load())
                updater->giveUpAt(QDeadlineTimer(0));
            backSync.journalBackSync(changes);
            journalEndedNs = clock.nsecsElapsed();
        };
        QJsonArray rows;
        for (int i = 0; i < orders; ++i) {
            rows.append(QJsonObject{{"uuid", QStringLiteral("00000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0'))},
                                    {"updated_at", 1}});
        }
        const QJsonObject batch{{"order", rows}};
        rows = QJsonArray();

        // One run: the deadline `deadlineMs` after the start (none when
        // negative); the time from the deadline (or the journal's end) to the
        // job's end, and whether it was stored.
        struct Run
        {
            qint64 wholeNs = 0;
            qint64 tablesNs = 0;
            qint64 tailNs = 0;
            qint64 commitNs = 0;
            bool stored = false;
        };
        const auto run = [&](qint64 deadlineNs, bool atJournal = false) {
            // Each run on an empty table and journal, its WAL folded in.
            db.exec("DELETE FROM `order`");
            db.exec("DELETE FROM sync");
            db.exec("PRAGMA wal_checkpoint(TRUNCATE)");
            EntitiesUpdater updater(&env, &logic);
            updater.setJournal(journal);
            stopAsJournalBegins = atJournal ? &updater : nullptr;
            journalBeganNs = 0;
            journalEndedNs = 0;
            const qint64 startNs = clock.nsecsElapsed();
            if (deadlineNs >= 0)
                updater.giveUpAt(QDeadlineTimer(deadlineNs / 1000000));
            QFuture<void> job = updater.update(batch);
            // As the application's owners do, the job is counted out before
            // its future is read: a wait on a job not started yet would run it
            // here, on the GUI thread, whose journal writes go through a pool
            // thread's connection and wait out the busy timeout on the batch's
            // own write lock.
            updater.waitForJobs();
            bool failed = false;
            try {
                job.waitForFinished();
            } catch (const AppException &) {
                failed = true;
            }
            const qint64 endNs = clock.nsecsElapsed();
            QCoreApplication::processEvents();
            Run result;
            result.wholeNs = endNs - startNs;
            result.tablesNs = journalBeganNs ? journalBeganNs - startNs : 0;
            result.tailNs = atJournal ? endNs - journalBeganNs : deadlineNs >= 0 ? endNs - startNs - deadlineNs : 0;
            result.commitNs = journalEndedNs ? endNs - journalEndedNs : 0;
            result.stored = !failed;
            const int storedRows = db.scalar("SELECT COUNT(*) FROM `order`").toInt();
            const int journalled = db.scalar("SELECT COUNT(*) FROM sync").toInt();
            if (storedRows != (failed ? 0 : orders) || journalled != storedRows)
                qWarning("stored %d, journalled %d, failed %d", storedRows, journalled, int(failed));
            return result;
        };
        const double ms = 1e6;
        const Run whole = run(-1);
        QVERIFY(whole.stored);
        BenchFigures::print(QStringLiteral("master's batch of %1 orders: stored and journalled in %2 ms "
                                           "(tables %3 ms, journal %4 ms, commit %5 ms), write lock held throughout")
                                .arg(orders)
                                .arg(whole.wholeNs / ms, 0, 'f', 0)
                                .arg(whole.tablesNs / ms, 0, 'f', 0)
                                .arg((whole.wholeNs - whole.tablesNs - whole.commitNs) / ms, 0, 'f', 0)
                                .arg(whole.commitNs / ms, 0, 'f', 0));
        QList<double> tablesTails;
        QList<double> journalTails;
        for (const double share : {0.05, 0.1, 0.2, 0.5, 0.8, 0.9, 0.95}) {
            const Run stopped = run(qint64(whole.wholeNs * share));
            if (stopped.stored)
                continue; // it ended first
            (stopped.tablesNs ? journalTails : tablesTails).append(stopped.tailNs / ms);
        }
        BenchFigures::print(QStringLiteral("master's batch of %1 orders, a stop's deadline in its tables: "
                                           "ends %2 ms after it at most (%3 runs); in its journal: %4 ms at most (%5 runs); "
                                           "rolled back whole")
                                .arg(orders)
                                .arg(tablesTails.isEmpty() ? 0 : *std::max_element(tablesTails.begin(), tablesTails.end()), 0, 'f', 0)
                                .arg(tablesTails.size())
                                .arg(journalTails.isEmpty() ? 0 : *std::max_element(journalTails.begin(), journalTails.end()), 0, 'f', 0)
                                .arg(journalTails.size()));
        const Run atJournal = run(-1, true);
        BenchFigures::print(QStringLiteral("master's batch of %1 orders, a stop as its journal begins: "
                                           "ends %2 ms after it, rolled back whole")
                                .arg(orders)
                                .arg(atJournal.tailNs / ms, 0, 'f', 0));
        BenchFigures::print(QStringLiteral("master's batch of %1 orders, a deadline after its journal: "
                                           "the commit ends %2 ms after the journal")
                                .arg(orders)
                                .arg(whole.commitNs / ms, 0, 'f', 0));
    }
};

VX4_REGISTER_TEST(BenchApplyReceivedRows)

#include "tst_applyreceivedrows.moc"
