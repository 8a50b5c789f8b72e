#include "appcore/appenv.h"
#include "entities/order.h"
#include "entities/receipt.h"
#include "entities/receiptitem.h"
#include "flows/flowresult.h"
#include "flows/ichangeorder.h"
#include "models/syncmodel.h"
#include "patience.h"
#include "pointdbfixture.h"
#include "probeflow.h"
#include "shared/exceptions.h"
#include "testrunner.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

namespace {
// Clears the content of the order "order_uuid" in the run frame; "fail"
// throws afterwards.
class ClearContentFlow : public IChangeOrder
{
public:
    ClearContentFlow(AppEnv *env, QJsonObject args)
        : IChangeOrder(env, {}, std::move(args), QStringLiteral("clear_content"))
    {
    }
    QFuture<QList<QJSValue>> run() override
    {
        return runInFrame(VX_FLOW_SITE(), "[FLOW][CLEARCONTENT]", [this](FlowFrame &frame) {
            markOrderContentDeleted(frame, m_args.uuid(QStringLiteral("order_uuid")));
            if (m_args.boolean(QStringLiteral("fail")))
                throw TextException(QStringLiteral("Ошибка"), QString());
            return QList<QJSValue>();
        });
    }
};

// Answers [false, the next order number] from the environment.
class NumberingFlow : public IChangeOrder
{
public:
    explicit NumberingFlow(AppEnv *env) : IChangeOrder(env, {}, {}, QStringLiteral("numbering")) {}
    QFuture<QList<QJSValue>> run() override
    {
        return runInFrame(VX_FLOW_SITE(), "[FLOW][NUMBERING]", [this](FlowFrame &) {
            return QList<QJSValue>{QJSValue(false), QJSValue(nextOrderNumber())};
        });
    }
};

const QString O1 = QStringLiteral("00000000-0000-4000-8000-000000000001");
const QString O2 = QStringLiteral("00000000-0000-4000-8000-000000000002");

void seedContent(const PointDbFixture &fixture)
{
    // uuid, order, shift, is_paid, deleted_at, total_amount
    fixture.exec(QStringLiteral(
        "INSERT INTO receipt (uuid, order_uuid, shift_uuid, is_paid, deleted_at, total_amount, "
        "type, created_at, updated_at) VALUES "
        "('r-open', '%1', NULL, 0, NULL, 500, 'full', 10, 10), "
        "('r-empty-shift', '%1', '', 0, NULL, 0, 'pre_payment', 10, 10), "
        "('r-in-shift', '%1', 's-1', 0, NULL, 0, 'full', 10, 10), "
        "('r-paid', '%1', NULL, 1, NULL, 0, 'full', 10, 10), "
        "('r-deleted', '%1', NULL, 0, 7, 0, 'full', 10, 10), "
        "('r-other-order', '%2', NULL, 0, NULL, 0, 'full', 10, 10)")
                     .arg(O1, O2));
    fixture.exec(QStringLiteral(
        "INSERT INTO receipt_item (uuid, receipt_uuid, quantity, deleted_at, created_at, "
        "updated_at) VALUES "
        "('i-live', 'r-open', 2.5, NULL, 10, 10), "
        "('i-gone', 'r-open', 1, 5, 10, 10), "
        "('i-empty-shift', 'r-empty-shift', 1, NULL, 10, 10), "
        "('i-in-shift', 'r-in-shift', 1, NULL, 10, 10), "
        "('i-paid', 'r-paid', 1, NULL, 10, 10), "
        "('i-deleted-receipt', 'r-deleted', 1, NULL, 10, 10), "
        "('i-other-order', 'r-other-order', 1, NULL, 10, 10)"));
}

// "name entity_uuid" of every journal row, in written order.
QStringList orderJournal(const PointDbFixture &fixture)
{
    QStringList rows;
    QSqlQuery query(fixture.db());
    query.exec(QStringLiteral("SELECT name, entity_uuid FROM sync ORDER BY id"));
    while (query.next())
        rows << query.value(0).toString() + " " + query.value(1).toString();
    return rows;
}

// uuid -> "deleted_at/updated_at" for one table.
QMap<QString, QString> stamps(const PointDbFixture &fixture, const QString &table)
{
    QMap<QString, QString> result;
    QSqlQuery query(fixture.db());
    query.exec(QStringLiteral("SELECT uuid, deleted_at, updated_at FROM %1").arg(table));
    while (query.next())
        result.insert(query.value(0).toString(),
                      query.value(1).toString() + "/" + query.value(2).toString());
    return result;
}
}

// The order-changing base: numbering new orders and removing an order's
// unpaid content.
class TestChangeOrder : public QObject
{
    Q_OBJECT

private slots:
    void nextOrderNumber_data()
    {
        QTest::addColumn<QStringList>("orders"); // number|shift|created_at|deleted_at
        QTest::addColumn<QString>("policy");
        QTest::addColumn<QString>("shift");
        QTest::addColumn<QString>("expected");
        const QStringList seeded{"5|s-a|100|", "6|s-a|200|", "7|s-a|300|301", "12|s-b|250|",
                                 "|s-a|400|"};
        QTest::newRow("shift without deleted") << seeded << "shift_without_deleted" << "s-a" << "7";
        QTest::newRow("shift with deleted") << seeded << "shift_with_deleted" << "s-a" << "8";
        QTest::newRow("other shift") << seeded << "shift_without_deleted" << "s-b" << "13";
        QTest::newRow("shift never numbered") << seeded << "shift_with_deleted" << "s-new" << "1";
        QTest::newRow("no current shift") << seeded << "shift_without_deleted" << "" << "1";
        QTest::newRow("point without deleted") << seeded << "point_without_deleted" << "s-a" << "13";
        QTest::newRow("point with deleted") << seeded << "point_with_deleted" << "s-a" << "8";
        QTest::newRow("empty policy numbers like point")
            << seeded << "" << "s-a" << "13";
        QTest::newRow("capitals are another policy")
            << seeded << "SHIFT_WITH_DELETED" << "s-a" << "13";
        QTest::newRow("no orders at all") << QStringList() << "point_with_deleted" << "" << "1";
        QTest::newRow("loop at 99 gives 100")
            << QStringList{"99||1|"} << "loop_100_without_deleted" << "" << "100";
        QTest::newRow("loop at 100 starts again")
            << QStringList{"100||1|"} << "loop_100_without_deleted" << "" << "1";
        QTest::newRow("loop counts a deleted 100")
            << QStringList{"40||1|", "100||2|3"} << "loop_100_with_deleted" << "" << "1";
        QTest::newRow("loop leaves a deleted 100 out")
            << QStringList{"40||1|", "100||2|3"} << "loop_100_without_deleted" << "" << "41";
        QTest::newRow("point goes past 100")
            << QStringList{"100||1|"} << "point_with_deleted" << "" << "101";
        QTest::newRow("non-digits are dropped")
            << QStringList{"A-1/05||1|"} << "point_without_deleted" << "" << "106";
        QTest::newRow("no digits at all count as 0")
            << QStringList{"abc||1|"} << "point_without_deleted" << "" << "1";
        QTest::newRow("same second, stored in order")
            << QStringList{"5||1000|", "6||1000|"} << "point_without_deleted" << "" << "7";
        QTest::newRow("same second, the earlier stored again later")
            << QStringList{"6||1000|", "5||1000|"} << "point_without_deleted" << "" << "7";
        QTest::newRow("shift uuid is bound, not pasted")
            << seeded << "shift_with_deleted" << "s-a' OR '1'='1" << "1";
    }
    void nextOrderNumber()
    {
        QFETCH(QStringList, orders);
        QFETCH(QString, policy);
        QFETCH(QString, shift);
        QFETCH(QString, expected);
        PointDbFixture fixture(PointDbFixture::Migrated);
        QVERIFY(fixture.isReady());
        int n = 0;
        for (const QString &row : orders) {
            const QStringList f = row.split('|');
            QSqlQuery insert(fixture.db());
            insert.prepare(QStringLiteral("INSERT INTO `order` (uuid, number, shift_uuid, created_at, "
                                          "deleted_at) VALUES (?, ?, ?, ?, ?)"));
            insert.addBindValue(QStringLiteral("o-%1").arg(++n));
            insert.addBindValue(f[0].isEmpty() ? QVariant() : QVariant(f[0]));
            insert.addBindValue(f[1].isEmpty() ? QVariant() : QVariant(f[1]));
            insert.addBindValue(f[2].toLongLong());
            insert.addBindValue(f[3].isEmpty() ? QVariant() : QVariant(f[3].toLongLong()));
            QVERIFY(insert.exec());
        }
        QString number;
        std::unique_ptr<QThread> worker(QThread::create(
            [&] { number = IChangeOrder::nextOrderNumber(policy, shift); }));
        worker->start();
        QVERIFY(QTest::qWaitFor([&] { return worker->isFinished(); }, kEventPatienceMs));
        QCOMPARE(number, expected);
    }

    // The flows' form reads the policy and the current general shift from
    // the environment.
    void nextOrderNumberFromTheEnvironment()
    {
        PointDbFixture fixture(PointDbFixture::Migrated);
        QVERIFY(fixture.isReady());
        fixture.exec(QStringLiteral("INSERT INTO `order` (uuid, number, shift_uuid, created_at) VALUES "
                                    "('o-1', '4', 's-a', 1), ('o-2', '9', 's-b', 2)"));
        AppEnv env;
        Shift shift;
        shift.uuid = QStringLiteral("s-a");
        env.generalShift.set(shift);
        QStringList numbers;
        for (const char *policy : {"shift_without_deleted", "point_without_deleted"}) {
            env.pointConfig.set(PointConfig(QJsonObject{{"type_numbering_orders", policy}}));
            NumberingFlow flow(&env);
            QFuture<QList<QJSValue>> result = flow.run();
            QVERIFY(awaitFuture(result));
            numbers << result.result().value(1).toString();
        }
        QCOMPARE(numbers, (QStringList{"5", "10"}));
    }

    void markOrderContentDeleted()
    {
        PointDbFixture fixture(PointDbFixture::Migrated);
        QVERIFY(fixture.isReady());
        seedContent(fixture);
        const QMap<QString, QString> receiptsBefore = stamps(fixture, "receipt");
        const QMap<QString, QString> itemsBefore = stamps(fixture, "receipt_item");
        AppEnv env;
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        QSignalSpy inserted(env.syncModel.get(), &SyncModel::inserted);
        ClearContentFlow flow(&env, {{"order_uuid", O1}});
        QFuture<QList<QJSValue>> result = flow.run();
        QVERIFY(awaitFuture(result));
        QVERIFY(!FlowResult(result.result()).isFailure());
        const qint64 after = QDateTime::currentSecsSinceEpoch();

        const QStringList cleared{"r-open", "r-empty-shift", "i-live", "i-empty-shift"};
        for (const QString &table : {QStringLiteral("receipt"), QStringLiteral("receipt_item")}) {
            const QMap<QString, QString> was = table == "receipt" ? receiptsBefore : itemsBefore;
            const QMap<QString, QString> now = stamps(fixture, table);
            QCOMPARE(now.keys(), was.keys());
            for (const QString &uuid : now.keys()) {
                if (!cleared.contains(uuid)) {
                    QVERIFY2(now[uuid] == was[uuid], qPrintable(uuid));
                    continue;
                }
                const QStringList stamp = now[uuid].split('/');
                QCOMPARE(stamp[0], stamp[1]); // deleted_at equals updated_at
                QVERIFY2(stamp[0].toLongLong() >= before && stamp[0].toLongLong() <= after,
                         qPrintable(uuid + " " + now[uuid]));
            }
        }
        // Rows are written whole: the other columns keep their values.
        QCOMPARE(fixture.scalar("SELECT quantity FROM receipt_item WHERE uuid = 'i-live'").toDouble(), 2.5);
        QCOMPARE(fixture.scalar("SELECT total_amount FROM receipt WHERE uuid = 'r-open'").toInt(), 500);
        QCOMPARE(fixture.scalar("SELECT order_uuid FROM receipt WHERE uuid = 'r-open'").toString(), O1);

        // Journalled after their table, items first, carrying the stamps but
        // not the unchanged columns, and announced to the local transports.
        QCOMPARE(orderJournal(fixture), (QStringList{"receipt_item i-live", "receipt_item i-empty-shift",
                                                "receipt r-open", "receipt r-empty-shift"}));
        QSqlQuery bodies(fixture.db());
        QVERIFY(bodies.exec("SELECT body FROM sync"));
        while (bodies.next()) {
            const QJsonObject body = QJsonDocument::fromJson(bodies.value(0).toByteArray()).object();
            QVERIFY(body.contains("deleted_at") && !body.value("deleted_at").isNull());
            QCOMPARE(body.value("deleted_at"), body.value("updated_at"));
            QVERIFY(!body.contains("quantity") && !body.contains("total_amount"));
        }
        QCOMPARE(inserted.count(), 2);
        QTRY_COMPARE(env.syncModel->rowCount(), 4);
    }

    void markOrderContentDeletedRollsBackWithItsFlow()
    {
        PointDbFixture fixture(PointDbFixture::Migrated);
        QVERIFY(fixture.isReady());
        seedContent(fixture);
        const QMap<QString, QString> itemsBefore = stamps(fixture, "receipt_item");
        AppEnv env;
        QSignalSpy inserted(env.syncModel.get(), &SyncModel::inserted);
        QSignalSpy announced(&env, &AppEnv::tablesChanged);
        ClearContentFlow flow(&env, {{"order_uuid", O1}, {"fail", true}});
        QFuture<QList<QJSValue>> result = flow.run();
        QVERIFY(awaitFuture(result));
        QVERIFY(FlowResult(result.result()).isFailure());
        QCOMPARE(stamps(fixture, "receipt_item"), itemsBefore);
        QCOMPARE(orderJournal(fixture), QStringList()); // the journal rows went with them
        // ...and never left the terminal nor counted as pending.
        QCoreApplication::processEvents();
        QCOMPARE(inserted.count(), 0);
        QCOMPARE(announced.count(), 0);
        QCOMPARE(env.syncModel->rowCount(), 0);
    }

    // A change that cannot be journalled would never reach the server or the
    // other terminals: the flow fails and takes its rows back.
    void failedJournalWriteFailsTheFlow()
    {
        PointDbFixture fixture(PointDbFixture::Migrated);
        QVERIFY(fixture.isReady());
        seedContent(fixture);
        const QMap<QString, QString> receiptsBefore = stamps(fixture, "receipt");
        const QMap<QString, QString> itemsBefore = stamps(fixture, "receipt_item");
        QVERIFY(fixture.exec("CREATE TRIGGER journal_full BEFORE INSERT ON sync "
                             "BEGIN SELECT RAISE(ABORT, 'journal full'); END"));
        AppEnv env;
        QSignalSpy inserted(env.syncModel.get(), &SyncModel::inserted);
        ClearContentFlow flow(&env, {{"order_uuid", O1}});
        QFuture<QList<QJSValue>> result = flow.run();
        QVERIFY(awaitFuture(result));
        const FlowResult values(result.result());
        QVERIFY(values.isFailure());
        QVERIFY2(values.second().contains(QStringLiteral("journal full")), qPrintable(values.second()));
        QCOMPARE(stamps(fixture, "receipt"), receiptsBefore);
        QCOMPARE(stamps(fixture, "receipt_item"), itemsBefore);
        QCoreApplication::processEvents();
        QCOMPARE(inserted.count(), 0);
        QCOMPARE(env.syncModel->rowCount(), 0);
    }

    void orderWithoutOpenContentWritesNothing()
    {
        PointDbFixture fixture(PointDbFixture::Migrated);
        QVERIFY(fixture.isReady());
        seedContent(fixture);
        fixture.exec("CREATE TRIGGER no_writes BEFORE INSERT ON receipt "
                     "BEGIN SELECT RAISE(ABORT, 'unexpected write'); END");
        AppEnv env;
        ClearContentFlow flow(&env, {{"order_uuid", "00000000-0000-4000-8000-0000000000ff"}});
        QSignalSpy inserted(env.syncModel.get(), &SyncModel::inserted);
        QFuture<QList<QJSValue>> result = flow.run();
        QVERIFY(awaitFuture(result));
        QVERIFY(!FlowResult(result.result()).isFailure());
        QCOMPARE(orderJournal(fixture), QStringList());
        QCOMPARE(inserted.count(), 0);
    }
};

VX4_REGISTER_TEST(TestChangeOrder)
#include "tst_ichangeorder.moc"
