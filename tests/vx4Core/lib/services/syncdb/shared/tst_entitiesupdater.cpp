#include "entities/sync.h"
#include "logcapture.h"
#include "models/syncmodel.h"
#include "patience.h"
#include "repos/syncrepo.h"
#include "shared/exceptions.h"
#include "testrunner.h"
#include "updaterfixture.h"

#include <QSignalSpy>
#include <QUuid>
#include <QtTest>
#include <atomic>
#include <sqlite3.h>

namespace {
const QStringList ORDER_COLUMNS = {"number", "comment", "status", "updated_at"};

QJsonObject order(const QString &uuid, qint64 updatedAt, const QJsonObject &fields = {})
{
    QJsonObject row = fields;
    row.insert("uuid", uuid);
    if (updatedAt >= 0)
        row.insert("updated_at", updatedAt);
    return row;
}

QJsonObject task(const QString &uuid, const QString &status, qint64 updatedAt, int terminal = 1)
{
    return {{"uuid", uuid},       {"status", status}, {"updated_at", updatedAt},
            {"type", "add_item"}, {"name", "t"},      {"body", "{}"},
            {"terminal_user_id", terminal}};
}

QJsonObject shift(const QString &uuid, const QString &type, qint64 updatedAt, qint64 closedAt = 0)
{
    QJsonObject row{{"uuid", uuid},       {"type", type},        {"number", 1},
                    {"created_at", 100},  {"updated_at", updatedAt}};
    if (closedAt)
        row.insert("closed_at", closedAt);
    return row;
}

// The batch a stop falls into: four slices of orders, two of receipts, and
// eight statements of journal.
constexpr int StopBatchOrders = 3 * 256 + 10;
constexpr int StopBatchReceipts = 300;

// Journals the orders and receipts of a batch as the master's journal for
// the server does: one `sync` row each, through the journal's model, written
// on the job's connection.
void journalIntoSync(SyncModel *journal, const QJsonObject &changes)
{
    QList<Sync> rows;
    for (const QString table : {"order", "receipt"}) {
        for (const QJsonValue &value : changes.value(table).toArray()) {
            Sync row;
            row.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
            row.entity_uuid = value.toObject().value("uuid").toString();
            row.name = table;
            row.body = value.toObject();
            rows.append(row);
        }
    }
    journal->insertChecked(rows).waitForFinished(); // rethrows
}

// updater_test_stop(): the owner of the updater given stops now. Registered
// on every connection opened while one lives; a trigger calls it.
std::atomic<EntitiesUpdater *> g_updaterToStop{nullptr};
std::atomic<bool> g_updaterStopFired{false};

void updaterTestStop(sqlite3_context *context, int, sqlite3_value **)
{
    if (EntitiesUpdater *updater = g_updaterToStop.load()) {
        updater->giveUpAt(QDeadlineTimer(0));
        g_updaterStopFired = true;
    }
    sqlite3_result_null(context);
}


int updaterTestStopFunction(sqlite3 *db, char **, const sqlite3_api_routines *)
{
    return sqlite3_create_function(db, "updater_test_stop", 0, SQLITE_UTF8, nullptr,
                                   updaterTestStop, nullptr, nullptr);
}

class StopOnWrite
{
public:
    explicit StopOnWrite(EntitiesUpdater *updater)
    {
        g_updaterToStop = updater;
        g_updaterStopFired = false;
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(updaterTestStopFunction));
    }
    ~StopOnWrite()
    {
        sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(updaterTestStopFunction));
        g_updaterToStop = nullptr;
    }
    // The stop came, from the trigger or from the journal.
    bool fired() const { return g_updaterStopFired; }
    static void now()
    {
        g_updaterToStop.load()->giveUpAt(QDeadlineTimer(0));
        g_updaterStopFired = true;
    }
};

// The tables named by the tablesChanged notices a spy caught.
QStringList announced(const QSignalSpy &spy)
{
    QStringList tables;
    for (const auto &args : spy)
        tables += args.at(0).value<TableSet>().values();
    return tables;
}
}

// The merge of received rows with the stored ones.
class TestEntitiesMerge : public QObject
{
    Q_OBJECT
private slots:
    void mergesWithTheStoredRow_data()
    {
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<QJsonObject>("stored");
        QTest::addColumn<QJsonArray>("received");
        QTest::addColumn<QVariantList>("expected"); // number, comment, status, updated_at

        const QJsonObject stored = order("o1", 10, {{"number", "7"}, {"comment", "old"}, {"status", "new"}});
        QTest::newRow("an unknown uuid is taken as received")
            << "o1" << QJsonObject()
            << QJsonArray{order("o1", 10, {{"number", "7"}, {"comment", "hi"}})}
            << QVariantList{"7", "hi", QVariant(), 10};
        QTest::newRow("a newer row changes only the columns it carries")
            << "o1" << stored << QJsonArray{order("o1", 20, {{"comment", "new"}})}
            << QVariantList{"7", "new", "new", 20};
        QTest::newRow("an equal updated_at merges like a newer row")
            << "o1" << stored << QJsonArray{order("o1", 10, {{"comment", "same time"}})}
            << QVariantList{"7", "same time", "new", 10};
        QTest::newRow("an older row keeps the stored row")
            << "o1" << stored << QJsonArray{order("o1", 5, {{"comment", "stale"}, {"number", "9"}})}
            << QVariantList{"7", "old", "new", 10};
        QTest::newRow("a row without updated_at does not replace a dated row")
            << "o1" << stored << QJsonArray{order("o1", -1, {{"comment", "undated"}})}
            << QVariantList{"7", "old", "new", 10};
        QTest::newRow("a quote and %2 inside the uuid are only data")
            << "o'1%2" << order("o'1%2", 10, {{"number", "7"}, {"comment", "old"}})
            << QJsonArray{order("o'1%2", 11, {{"comment", "it's %1"}})}
            << QVariantList{"7", "it's %1", QVariant(), 11};
        QTest::newRow("two rows of one uuid merge key by key, the later winning")
            << "o1" << QJsonObject()
            << QJsonArray{order("o1", 20, {{"comment", "first"}, {"number", "1"}}),
                          order("o1", 21, {{"comment", "second"}})}
            << QVariantList{"1", "second", QVariant(), 21};
        QTest::newRow("a received null clears the column")
            << "o1" << stored << QJsonArray{order("o1", 20, {{"comment", QJsonValue::Null}})}
            << QVariantList{"7", QVariant(), "new", 20};
    }
    void mergesWithTheStoredRow()
    {
        QFETCH(QString, uuid);
        QFETCH(QJsonObject, stored);
        QFETCH(QJsonArray, received);
        QFETCH(QVariantList, expected);

        UpdaterFixture fx;
        QVERIFY(fx.db.isReady());
        if (!stored.isEmpty())
            QVERIFY(fx.apply(batchOf("order", {stored})));
        QVERIFY(fx.apply(batchOf("order", received)));

        QCOMPARE(fx.count("order"), 1);
        const QVariantMap row = fx.row("order", uuid, ORDER_COLUMNS);
        for (int i = 0; i < ORDER_COLUMNS.size(); ++i) {
            const QVariant actual = row.value(ORDER_COLUMNS.at(i));
            if (expected.at(i).isNull())
                QVERIFY2(actual.isNull(), qPrintable(ORDER_COLUMNS.at(i)));
            else
                QCOMPARE(actual.toString(), expected.at(i).toString());
        }
    }

    // Every column the received row does not carry stays as stored, the
    // creation time included; a carried value that does not convert takes the
    // record's default, as a null does.
    void aMergedRowKeepsEveryColumnItDoesNotCarry()
    {
        const QStringList columns = {"number", "comment", "status", "table_uuid", "client_uuid",
                                     "is_paid", "number_guests", "discount_base_percent",
                                     "created_at", "updated_at", "deleted_at"};
        UpdaterFixture fx;
        QVERIFY(fx.db.isReady());
        QVERIFY(fx.apply(batchOf(
            "order", {order("o1", 10,
                            {{"number", "7"}, {"comment", "old"}, {"status", "cooking"},
                             {"table_uuid", "t-3"}, {"client_uuid", "c-1"}, {"is_paid", true},
                             {"number_guests", 4}, {"discount_base_percent", 15},
                             {"created_at", 5}, {"deleted_at", 9}})})));
        QVariantMap expected = fx.row("order", "o1", columns);
        QCOMPARE(expected.value("created_at").toInt(), 5);

        QVERIFY(fx.apply(batchOf(
            "order", {order("o1", 20, {{"comment", "new"}, {"number_guests", "many"}})})));
        expected.insert("comment", "new");
        expected.insert("updated_at", 20);
        expected.insert("number_guests", 0);
        const QVariantMap row = fx.row("order", "o1", columns);
        for (const QString &column : columns) {
            QCOMPARE(row.value(column).isNull(), expected.value(column).isNull());
            QCOMPARE(row.value(column).toString(), expected.value(column).toString());
        }
    }

    // One batch mixing unknown, older, equal and newer rows of many uuids
    // applies each by its own rule, as single rows would.
    void aMixedBatchAppliesEachRowByItsOwnRule()
    {
        UpdaterFixture fx;
        QVERIFY(fx.db.isReady());
        QJsonArray stored;
        for (int i = 0; i < 30; ++i)
            stored.append(order(QStringLiteral("o%1").arg(i), 10, {{"comment", "stored"}, {"number", "1"}}));
        QVERIFY(fx.apply(batchOf("order", stored)));

        QJsonArray received;
        for (int i = 0; i < 40; ++i) // o30.. are unknown
            received.append(order(QStringLiteral("o%1").arg(i), 5 + i % 3 * 5, {{"comment", "received"}}));
        QVERIFY(fx.apply(batchOf("order", received)));

        QCOMPARE(fx.count("order"), 40);
        for (int i = 0; i < 40; ++i) {
            const QVariantMap row = fx.row("order", QStringLiteral("o%1").arg(i), {"comment", "number", "updated_at"});
            const bool older = i < 30 && i % 3 == 0; // updated_at 5 against a stored 10
            QCOMPARE(row.value("comment").toString(), QString(older ? "stored" : "received"));
            QCOMPARE(row.value("number").toString(), QString(i < 30 ? "1" : ""));
            QCOMPARE(row.value("updated_at").toInt(), older ? 10 : 5 + i % 3 * 5);
        }
    }

    void rowsWithoutUsableUuidAreDroppedButTheTableIsAnnounced()
    {
        UpdaterFixture fx;
        QSignalSpy changed(&fx.env, &AppEnv::tablesChanged);
        QVERIFY(fx.apply(batchOf("order", {QJsonObject{{"comment", "no uuid"}},
                                          QJsonObject{{"uuid", 5}, {"comment", "number uuid"}}})));
        QCOMPARE(fx.count("order"), 0);
        QCOMPARE(announced(changed), QStringList{"order"});
    }

    void recipeChangesMergeOnlyIntoLiveChanges()
    {
        UpdaterFixture fx;
        const QJsonObject live{{"uuid", "c1"}, {"receipt_item_uuid", "i1"}, {"price", 100}, {"total", 100}, {"updated_at", 10}};
        const QJsonObject deleted{{"uuid", "c2"}, {"receipt_item_uuid", "i1"}, {"price", 200}, {"total", 200}, {"updated_at", 10}, {"deleted_at", 50}};
        QVERIFY(fx.apply(batchOf("receipt_item_recipe_change", {live, deleted})));
        QVERIFY(fx.apply(batchOf("receipt_item_recipe_change",
                                 {QJsonObject{{"uuid", "c1"}, {"receipt_item_uuid", "i1"}, {"price", 150}, {"updated_at", 11}},
                                  QJsonObject{{"uuid", "c2"}, {"receipt_item_uuid", "i1"}, {"price", 250}, {"updated_at", 11}},
                                  QJsonObject{{"receipt_item_uuid", "i1"}, {"price", 1}}})));
        const QStringList columns{"price", "total", "deleted_at"};
        // Merged into the live change: total kept.
        QCOMPARE(fx.row("receipt_item_recipe_change", "c1", columns).value("total").toInt(), 100);
        QCOMPARE(fx.row("receipt_item_recipe_change", "c1", columns).value("price").toInt(), 150);
        // The deleted one is not matched: taken as received.
        const QVariantMap c2 = fx.row("receipt_item_recipe_change", "c2", columns);
        QCOMPARE(c2.value("price").toInt(), 250);
        QCOMPARE(c2.value("total").toInt(), 0); // the default, not the deleted row's 200
        QVERIFY(c2.value("deleted_at").isNull());
        QCOMPARE(fx.count("receipt_item_recipe_change"), 2);
    }

    void itemsGoingIntoWorkRaiseTheKitchenFlag_data()
    {
        QTest::addColumn<QString>("appName");
        QTest::addColumn<bool>("raised");
        QTest::newRow("kitchen application") << "kt" << true;
        QTest::newRow("queue display") << "qu" << false;
    }
    void itemsGoingIntoWorkRaiseTheKitchenFlag()
    {
        QFETCH(QString, appName);
        QFETCH(bool, raised);
        const QVariant previous = qApp->property("SHORT_APP_NAME");
        qApp->setProperty("SHORT_APP_NAME", appName);
        UpdaterFixture fx;
        qApp->setProperty("SHORT_APP_NAME", previous);
        QVERIFY(fx.apply(batchOf("receipt_item", {QJsonObject{{"uuid", "i1"}, {"receipt_uuid", "r1"}, {"in_work", true}, {"updated_at", 1}}})));
        QCOMPARE(fx.env.newItemFlag.get(), raised);
        QCOMPARE(fx.count("receipt_item"), 1);
    }
};

// The job around the handlers: dispatch, notices, failures and lifetime.
class TestEntitiesUpdaterJob : public QObject
{
    Q_OBJECT
private slots:
    void appliesKnownTablesAndForwardsTheWholeBatch()
    {
        UpdaterFixture fx;
        QSignalSpy back(fx.updater.get(), &EntitiesUpdater::needBackSync);
        QSignalSpy entity(fx.updater.get(), &EntitiesUpdater::updateEnvEntity);
        QSignalSpy changed(&fx.env, &AppEnv::tablesChanged);
        const QJsonObject batch{
            {"Order", QJsonArray{order("x1", 1)}},
            {"orders", QJsonArray{order("x2", 1)}},
            {"shift", QJsonObject{{"uuid", "s1"}}},
            {"keg", QJsonArray()},
            {"receipt", QJsonArray{QJsonObject{{"uuid", "r1"}, {"order_uuid", "o1"}, {"updated_at", 1}}}},
            {"order", QJsonArray{order("o1", 1)}},
        };
        QVERIFY(fx.apply(batch));
        QCOMPARE(fx.count("order"), 1);
        QCOMPARE(fx.count("receipt"), 1);
        QCOMPARE(back.size(), 1);
        QCOMPARE(back.at(0).at(0).toJsonObject(), batch);
        QCOMPARE(entity.size(), 1);
        QCOMPARE(entity.at(0).at(0).toString(), QStringLiteral("order"));
        QCOMPARE(announced(changed), (QStringList{"order", "receipt"}));
    }

    void aFailingTableDoesNotStopTheBatch()
    {
        UpdaterFixture fx;
        QVERIFY(fx.db.exec("DROP TABLE client"));
        LogCapture log;
        QSignalSpy back(fx.updater.get(), &EntitiesUpdater::needBackSync);
        QFuture<void> job = fx.updater->update({{"client", QJsonArray{QJsonObject{{"uuid", "c1"}}}},
                                                {"order", QJsonArray{order("o1", 1)}}});
        QVERIFY(QTest::qWaitFor([&] { return job.isFinished(); }, kEventPatienceMs));
        QCOMPARE(fx.count("order"), 1);
        QCoreApplication::processEvents();
        QCOMPARE(back.size(), 0); // not stored whole: not passed on for the server
        // The job's future fails with the first failure, once every table was tried.
        QString firstFailure;
        try {
            job.waitForFinished();
        } catch (const DBException &e) {
            firstFailure = e.description();
        }
        QVERIFY2(firstFailure.contains("client"), qPrintable(firstFailure));
        // A later job without failures finishes cleanly.
        QFuture<void> clean = fx.updater->update({{"order", QJsonArray{order("o2", 1)}}});
        QVERIFY(QTest::qWaitFor([&] { return clean.isFinished(); }, kEventPatienceMs));
        QVERIFY(!clean.isCanceled());
        const QList<LogCapture::Line> lines = log.lines();
        const auto failure = std::find_if(lines.begin(), lines.end(), [](const LogCapture::Line &l) {
            return l.message.startsWith("[SYNCDB] op=updateClient status=error msg=\"");
        });
        QVERIFY(failure != lines.end());
        QCOMPARE(failure->level, 2);
        QCOMPARE(failure->function, QByteArray("EntitiesUpdater::updateClient"));
        QVERIFY(failure->message.contains(" desc=\""));
    }

    // Every table's rows are written and awaited: a write the database
    // refuses fails the batch, which is then journalled as nothing, and a
    // refused shift does not become the current one. Each table also goes
    // through once unrefused, so the row itself is a good one.
    void aRefusedWriteFailsTheBatch_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QJsonObject>("row");
        const QJsonObject plain{{"uuid", "u1"}, {"updated_at", 1}};
        const auto with = [&plain](const QJsonObject &fields) {
            QJsonObject row = plain;
            for (auto it = fields.constBegin(); it != fields.constEnd(); ++it)
                row.insert(it.key(), it.value());
            return row;
        };
        QTest::newRow("client") << "client" << plain;
        QTest::newRow("keg") << "keg" << plain;
        QTest::newRow("keg_action") << "keg_action" << with({{"keg_uuid", "k1"}, {"type", "spill"}});
        QTest::newRow("kkt_task") << "kkt_task" << task("u1", "new", 1);
        QTest::newRow("order") << "order" << order("u1", 1);
        QTest::newRow("printer_task") << "printer_task" << task("u1", "new", 1);
        QTest::newRow("receipt") << "receipt" << with({{"order_uuid", "o1"}});
        QTest::newRow("receipt_item") << "receipt_item" << with({{"receipt_uuid", "r1"}, {"name", "Tea"}});
        QTest::newRow("receipt_item_recipe_change")
            << "receipt_item_recipe_change" << QJsonObject{{"uuid", "u1"}, {"receipt_item_uuid", "i1"}, {"updated_at", 1}};
        QTest::newRow("receipt_item_status_at") << "receipt_item_status_at" << plain;
        QTest::newRow("receipt_payment")
            << "receipt_payment" << with({{"receipt_uuid", "r1"}, {"payment_type_id", 1}, {"type", "cash"}});
        QTest::newRow("shift") << "shift" << shift("u1", "general", 1);
        QTest::newRow("shift_transaction")
            << "shift_transaction" << with({{"shift_uuid", "s1"}, {"type", "in"}, {"amount", 100}, {"created_at", 100}});
    }

    void aRefusedWriteFailsTheBatch()
    {
        QFETCH(QString, table);
        QFETCH(QJsonObject, row);
        for (const bool refused : {false, true}) {
            UpdaterFixture fx;
            QAtomicInt journalled = 0;
            fx.updater->setJournal([&journalled](const QJsonObject &) { journalled.ref(); });
            if (refused) {
                QVERIFY(fx.db.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON `%1` "
                                                  "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                                       .arg(table)));
            }
            QFuture<void> job = fx.updater->update(batchOf(table, {row}));
            QVERIFY(QTest::qWaitFor([&] { return job.isFinished(); }, kEventPatienceMs));
            QCoreApplication::processEvents(); // the shift moves, when posted
            QString failure;
            try {
                job.waitForFinished();
            } catch (const AppException &e) {
                failure = e.description();
            }
            QCOMPARE(failure.contains("refused"), refused);
            QVERIFY2(refused || failure.isEmpty(), qPrintable(failure));
            QCOMPARE(fx.count(table), refused ? 0 : 1);
            QCOMPARE(journalled.loadAcquire(), refused ? 0 : 1);
            if (table == QLatin1String("shift")) {
                QCOMPARE(fx.env.generalShift.get().uuid, refused ? QString() : QStringLiteral("u1"));
                QCOMPARE(fx.env.shiftModel.rowCount(), refused ? 0 : 1);
            }
        }
    }

    // The owner stops somewhere in a batch of two tables that a master
    // stores and journals: whatever the place, each row is stored and
    // journalled, or neither, and the batch is "ok" (and announced) only
    // when all of it is both. The stop comes from a trigger when the named
    // row is written (or from the journal when it begins or ends); the job
    // gives up at its next slice of rows or of its journal.
    void aStopKeepsEveryRowStoredAndJournalledOrNeither_data()
    {
        QTest::addColumn<QString>("stopAt"); // "<table> <uuid>", "journal begins", "journal ends"
        QTest::addColumn<bool>("ok");
        QTest::newRow("in a middle slice of the first table") << "order o300" << false;
        QTest::newRow("between tables, at the first one's last row")
            << QStringLiteral("order o%1").arg(StopBatchOrders - 1) << false;
        QTest::newRow("in the last slice of the last table") << "receipt r290" << false;
        QTest::newRow("at the journal's first chunk") << "journal begins" << false;
        QTest::newRow("in the middle of the journal") << "sync o500" << false;
        QTest::newRow("once the journal is written") << "journal ends" << true;
    }
    void aStopKeepsEveryRowStoredAndJournalledOrNeither()
    {
        QFETCH(QString, stopAt);
        QFETCH(bool, ok);
        UpdaterFixture fx;
        QVERIFY(fx.db.isReady());
        const StopOnWrite stop(fx.updater.get());
        const QString table = stopAt.section(' ', 0, 0);
        const QString uuid = stopAt.section(' ', 1);
        if (table != QLatin1String("journal")) {
            const QString key = table == QLatin1String("sync") ? "entity_uuid" : "uuid";
            QVERIFY(fx.db.exec(QStringLiteral("CREATE TRIGGER stop_here AFTER INSERT ON `%1` "
                                              "WHEN NEW.%2 = '%3' BEGIN SELECT updater_test_stop(); END")
                                   .arg(table, key, uuid)));
        }
        SyncModel *journal = fx.env.syncModel.get();
        fx.updater->setJournal([stopAt, journal](const QJsonObject &changes) {
            if (stopAt == QLatin1String("journal begins"))
                StopOnWrite::now();
            journalIntoSync(journal, changes);
            if (stopAt == QLatin1String("journal ends"))
                StopOnWrite::now();
        });
        QJsonArray orders;
        for (int i = 0; i < StopBatchOrders; ++i)
            orders.append(order(QStringLiteral("o%1").arg(i), 1));
        QJsonArray receipts;
        for (int i = 0; i < StopBatchReceipts; ++i)
            receipts.append(QJsonObject{{"uuid", QStringLiteral("r%1").arg(i)},
                                        {"order_uuid", QStringLiteral("o%1").arg(i)}, {"updated_at", 1}});
        QSignalSpy changed(&fx.env, &AppEnv::tablesChanged);
        QSignalSpy entity(fx.updater.get(), &EntitiesUpdater::updateEnvEntity);
        LogCapture log;
        QFuture<void> job = fx.updater->update({{"order", orders}, {"receipt", receipts}});
        QVERIFY(QTest::qWaitFor([&] { return job.isFinished(); }, kEventPatienceMs));
        QCoreApplication::processEvents();
        QString failure;
        try {
            job.waitForFinished();
        } catch (const AppException &e) {
            failure = e.description();
        }
        QVERIFY2(stop.fired(), "the stop never came");

        const QSet<QString> stored = fx.uuids("SELECT uuid FROM `order` UNION ALL SELECT uuid FROM receipt");
        const QSet<QString> journalled = fx.uuids("SELECT entity_uuid FROM sync");
        qInfo("stored %lld, journalled %lld, failure \"%s\"", qint64(stored.size()),
              qint64(journalled.size()), qPrintable(failure));
        for (const QJsonArray &rows : {orders, receipts}) {
            for (const QJsonValue &row : rows) {
                const QString rowUuid = row.toObject().value("uuid").toString();
                QVERIFY2(stored.contains(rowUuid) == journalled.contains(rowUuid), qPrintable(rowUuid));
            }
        }
        QCOMPARE(failure.isEmpty(), ok);
        QCOMPARE(stored.size(), ok ? StopBatchOrders + StopBatchReceipts : 0);
        QCOMPARE(journalled.size(), stored.size());
        // Rows rolled back are not announced: nobody reloads for them.
        QCOMPARE(announced(changed), ok ? (QStringList{"order", "receipt"}) : QStringList());
        QCOMPARE(entity.size(), ok ? 1 : 0);
        // A stop is an ordinary quit: what it gave up is no fault.
        for (const LogCapture::Line &line : log.lines())
            QVERIFY2(line.level <= 2, qPrintable(line.message));
    }

    void destroyingTheOwnerWaitsForItsJobs()
    {
        UpdaterFixture fx;
        QJsonArray items;
        for (int i = 0; i < 2000; ++i)
            items.append(QJsonObject{{"uuid", QString("i%1").arg(i)}, {"receipt_uuid", "r1"}, {"updated_at", 1}});
        QObject owner;
        connect(fx.updater.get(), &EntitiesUpdater::needBackSync, &owner, [] {});
        fx.updater->update(batchOf("receipt_item", items));
        fx.updater->update(batchOf("order", {order("o1", 1)}));
        fx.updater.reset(); // must not return before both jobs have ended
        QCOMPARE(fx.count("receipt_item"), 2000);
        QCOMPARE(fx.count("order"), 1);
        QCoreApplication::processEvents(); // deliveries posted before the updater went
    }
};

// Fiscal-register and printer tasks never go back in status.
class TestTaskMerge : public QObject
{
    Q_OBJECT
private slots:
    void taskRanks_data()
    {
        QTest::addColumn<QString>("storedStatus");
        QTest::addColumn<int>("storedTime");
        QTest::addColumn<QString>("receivedStatus");
        QTest::addColumn<int>("receivedTime");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("a final status never goes back to new") << "done" << 10 << "new" << 20 << false;
        QTest::newRow("new moves on to in_progress even when older") << "new" << 20 << "in_progress" << 10 << true;
        QTest::newRow("equal status and time take the received row") << "in_progress" << 10 << "in_progress" << 10 << true;
        QTest::newRow("interrupted does not go back to an older in_progress") << "interrupted" << 20 << "in_progress" << 10 << false;
        QTest::newRow("within the final rank the older row loses") << "done" << 20 << "error" << 10 << false;
        QTest::newRow("within the final rank the newer row wins") << "done" << 10 << "canceled" << 20 << true;
    }
    void taskRanks()
    {
        QFETCH(QString, storedStatus);
        QFETCH(int, storedTime);
        QFETCH(QString, receivedStatus);
        QFETCH(int, receivedTime);
        QFETCH(bool, accepted);
        UpdaterFixture fx;
        for (const QString table : {"kkt_task", "printer_task"}) {
            QVERIFY(fx.apply(batchOf(table, {task("t1", storedStatus, storedTime)})));
            QSignalSpy changed(&fx.env, &AppEnv::tablesChanged);
            QVERIFY(fx.apply(batchOf(table, {task("t1", receivedStatus, receivedTime)})));
            QCOMPARE(fx.row(table, "t1", {"status"}).value("status").toString(),
                     accepted ? receivedStatus : storedStatus);
            // Nothing written, nothing announced.
            QCOMPARE(announced(changed).contains(table), accepted);
        }
    }

    void newTasksOfThisTerminalAreAnnouncedEachTime()
    {
        UpdaterFixture fx;
        TermianlConfig terminal = fx.env.terminalConfig.get();
        terminal.user_id = 3;
        fx.env.terminalConfig.set(terminal);
        QSignalSpy kkt(fx.updater.get(), &EntitiesUpdater::kktTasksAssigned);
        QSignalSpy printer(fx.updater.get(), &EntitiesUpdater::printerTasksAssigned);
        const QJsonArray tasks{task("mine", "new", 1, 3), task("other", "new", 1, 4),
                               task("mine-done", "done", 1, 3)};
        QVERIFY(fx.apply({{"kkt_task", tasks}, {"printer_task", tasks}}));
        QVERIFY(fx.apply(batchOf("kkt_task", tasks)));
        QCOMPARE(fx.count("kkt_task"), 3);
        QCOMPARE(kkt.size(), 2);
        for (const auto &args : kkt) {
            const auto assigned = args.at(0).value<QList<KktTask>>();
            QCOMPARE(assigned.size(), 1);
            QCOMPARE(assigned.at(0).uuid, QStringLiteral("mine"));
        }
        QCOMPARE(printer.size(), 1);
        QCOMPARE(printer.at(0).at(0).value<QList<PrinterTask>>().at(0).uuid, QStringLiteral("mine"));
    }
};

// The current general and personal shift follow the received shifts.
class TestShiftMerge : public QObject
{
    Q_OBJECT
private slots:
    void aNewGeneralShiftBecomesCurrentAndOpens()
    {
        UpdaterFixture fx;
        QSignalSpy opened(fx.updater.get(), &EntitiesUpdater::generalShiftOpen);
        QSignalSpy entity(fx.updater.get(), &EntitiesUpdater::updateEnvEntity);
        QSignalSpy changed(&fx.env, &AppEnv::tablesChanged);
        QVERIFY(fx.apply(batchOf("shift", {shift("g1", "general", 1), shift("g2", "general", 1)})));
        QCOMPARE(fx.env.generalShift.get().uuid, QStringLiteral("g2")); // the last one wins
        QCOMPARE(opened.size(), 1);
        QCOMPARE(entity.size(), 1);
        QCOMPARE(entity.at(0).at(0).toString(), QStringLiteral("shift"));
        QVERIFY(!announced(changed).contains("shift"));
        QCOMPARE(fx.count("shift"), 2);
    }

    void closingTheCurrentShiftIsSignalled()
    {
        UpdaterFixture fx;
        QVERIFY(fx.apply(batchOf("shift", {shift("g1", "general", 1)})));
        QSignalSpy opened(fx.updater.get(), &EntitiesUpdater::generalShiftOpen);
        QSignalSpy closed(fx.updater.get(), &EntitiesUpdater::generealShiftClose);
        QVERIFY(fx.apply(batchOf("shift", {QJsonObject{{"uuid", "g1"}, {"updated_at", 2}, {"closed_at", 200}}})));
        QCOMPARE(closed.size(), 1);
        QCOMPARE(opened.size(), 0);
        const Shift current = fx.env.generalShift.get();
        QCOMPARE(current.uuid, QStringLiteral("g1"));
        QVERIFY(!current.isOpen());
        QCOMPARE(current.number, 1); // kept from the stored row
    }

    void aStoredGeneralShiftThatIsNotCurrentIsLeftAlone()
    {
        UpdaterFixture fx;
        QVERIFY(fx.apply(batchOf("shift", {shift("old", "general", 1, 50)})));
        QVERIFY(fx.apply(batchOf("shift", {shift("g1", "general", 1)})));
        QCOMPARE(fx.env.generalShift.get().uuid, QStringLiteral("g1"));
        QSignalSpy entity(fx.updater.get(), &EntitiesUpdater::updateEnvEntity);
        QVERIFY(fx.apply(batchOf("shift", {QJsonObject{{"uuid", "old"}, {"type", "general"}, {"updated_at", 5}, {"closed_at", 0}}})));
        QCOMPARE(fx.env.generalShift.get().uuid, QStringLiteral("g1"));
        QCOMPARE(fx.row("shift", "old", {"closed_at"}).value("closed_at").toInt(), 50);
        QCOMPARE(entity.size(), 1); // announced all the same
    }

    void aPersonalShiftBecomesCurrentOnlyWhenOneIsHeld()
    {
        UpdaterFixture fx;
        QVERIFY(fx.apply(batchOf("shift", {shift("p1", "personal", 1)})));
        QCOMPARE(fx.count("shift"), 1);
        QVERIFY(fx.env.personalShift.get().uuid.isEmpty());

        Shift held;
        held.uuid = QStringLiteral("p0");
        fx.env.personalShift.set(held);
        QVERIFY(fx.apply(batchOf("shift", {shift("p2", "personal", 1)})));
        QCOMPARE(fx.env.personalShift.get().uuid, QStringLiteral("p2"));
        QVERIFY(fx.env.generalShift.get().uuid.isEmpty());
    }
};

VX4_REGISTER_TEST(TestEntitiesMerge)
VX4_REGISTER_TEST(TestEntitiesUpdaterJob)
VX4_REGISTER_TEST(TestTaskMerge)
VX4_REGISTER_TEST(TestShiftMerge)

#include "tst_entitiesupdater.moc"
