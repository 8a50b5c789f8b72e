#include "logic/logicservice.h"
#include "onworker.h"
#include "orderlogicdb.h"
#include "testrunner.h"

#include "shared/exceptions.h"

#include "appcore/appenv.h"
#include "constants/receiptconstants.h"

#include <QtConcurrent>
#include <QtTest>

// What every query class shares: a miss is a default value, not an error; a
// failing statement arrives as DBException; the thread rules; keys from
// outside are values, never SQL; and the service's factories.
class TestLogicService : public QObject
{
    Q_OBJECT

private slots:
    void missYieldsInvalidEntity()
    {
        OrderLogicDb db;
        QVERIFY(db.isReady());
        QVERIFY(db.order(QStringLiteral("o1")));
        LogicService service(nullptr);
        const QString none = QStringLiteral("missing");

        QVERIFY(awaited(service.order(none).order()).uuid.isEmpty());
        QVERIFY(awaited(service.receipt(none).receipt()).uuid.isEmpty());
        QVERIFY(awaited(service.receiptItem(none).item()).uuid.isEmpty());
        QVERIFY(awaited(service.shiftByUuid(none).shift()).uuid.isEmpty());
        QVERIFY(awaited(service.client(none).client()).uuid.isEmpty());
        QVERIFY(awaited(service.keg(none).keg()).uuid.isEmpty());
        QVERIFY(!awaited(service.tap(none).tap()).isValid());
        QVERIFY(!awaited(service.orderStatus(none).orderStatus()).isValid());
        QVERIFY(!awaited(service.menu(42).menu()).isValid());
        QVERIFY(!awaited(service.menu(42).nomenclature()).isValid());
        QVERIFY(!awaited(service.receipt(none).legalEntity()).isValid());
        QVERIFY(awaited(service.order(none).items(ReceiptType::FULL)).isEmpty());
        QCOMPARE(awaited(service.order(none).receiptItemCount()), 0);
        QCOMPARE(awaited(service.order(none).anyItemUuid(1)), QString());
        QCOMPARE(awaited(service.order(none).haveItemsInWork()), false);
        // The found row reads back, so the misses above are not a broken read.
        QCOMPARE(awaited(service.order(QStringLiteral("o1")).order()).uuid, QStringLiteral("o1"));
    }

    void failingStatementArrivesAsDBException()
    {
        OrderLogicDb db;
        QVERIFY(db.exec(QStringLiteral("DROP TABLE receipt_item")));
        bool finishedInline = false;
        QFuture<QList<ReceiptItem>> onGui = OrderLogic(QStringLiteral("o1")).items(ReceiptType::FULL);
        QVERIFY_THROWS_EXCEPTION(DBException, awaited(onGui));
        const bool workerThrew = onWorker([&finishedInline] {
            QFuture<int> count = OrderLogic(QStringLiteral("o1")).receiptItemCount();
            finishedInline = count.isFinished();
            try {
                count.result();
            } catch (const DBException &) {
                return true;
            }
            return false;
        });
        QVERIFY(workerThrew);
        QVERIFY(finishedInline);
    }

    void workerCallFinishesInline()
    {
        OrderLogicDb db;
        QVERIFY(db.order(QStringLiteral("o1")));
        const QString uuid = onWorker([] {
            QFuture<Order> order = OrderLogic(QStringLiteral("o1")).order();
            return order.isFinished() ? order.result().uuid : QStringLiteral("pending");
        });
        QCOMPARE(uuid, QStringLiteral("o1"));
    }

    void guiCallReturnsBeforeThePoolRunsIt()
    {
        OrderLogicDb db;
        QVERIFY(db.order(QStringLiteral("o1")));
        // Keep every pool thread busy: a call that blocked the GUI thread, or
        // ran inline, would finish before the pool is released.
        QThreadPool *pool = QThreadPool::globalInstance();
        QSemaphore release;
        QList<QFuture<void>> blockers;
        for (int i = 0; i < pool->maxThreadCount(); ++i)
            blockers << QtConcurrent::run(pool, [&release] { release.acquire(); });
        QFuture<Order> order = OrderLogic(QStringLiteral("o1")).order();
        QVERIFY(!order.isFinished());
        release.release(pool->maxThreadCount());
        QTRY_VERIFY(order.isFinished());
        QCOMPARE(order.result().uuid, QStringLiteral("o1"));
        for (auto &blocker : blockers)
            blocker.waitForFinished();
    }

    // Keys and arguments that would change a pasted statement select only
    // the row that holds exactly that text.
    void outsideTextIsOnlyAValue_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("found");
        QTest::newRow("apostrophe closing the literal") << "x' OR '1'='1" << "";
        QTest::newRow("comment cutting the statement") << "o1' --" << "";
        QTest::newRow("apostrophe inside a stored uuid") << "o'2" << "o'2";
        QTest::newRow("placeholder text") << "%1" << "%1";
        QTest::newRow("placeholder text not stored") << "%2" << "";
    }

    void outsideTextIsOnlyAValue()
    {
        QFETCH(QString, key);
        QFETCH(QString, found);
        OrderLogicDb db;
        for (const QString &uuid : {QStringLiteral("o1"), QStringLiteral("o'2"), QStringLiteral("%1")}) {
            QVERIFY(db.order(uuid));
            QVERIFY(db.receipt(uuid + QStringLiteral("-r"), uuid, ReceiptType::FULL));
            QVERIFY(db.item(uuid + QStringLiteral("-i"), uuid + QStringLiteral("-r")));
        }

        QCOMPARE(awaited(OrderLogic(key).order()).uuid, found);
        const QList<ReceiptItem> items = awaited(OrderLogic(key).items(ReceiptType::FULL));
        QCOMPARE(items.size(), found.isEmpty() ? 0 : 1);
        // The same text as a receipt type or a list element matches no type.
        QVERIFY(awaited(OrderLogic(QStringLiteral("o1")).items(QList<QString>{key})).isEmpty());
        QVERIFY(awaited(OrderLogic(QStringLiteral("o1")).receipts(key)).isEmpty());
    }

    void shiftFactoryFallsBackToCurrentGeneralShift()
    {
        OrderLogicDb db;
        QVERIFY(db.shift(QStringLiteral("g1"), Shift::GENERAL, 1, 100));
        QVERIFY(db.shift(QStringLiteral("g2"), Shift::GENERAL, 2, 200));
        AppEnv env;
        LogicService service(&env);

        // No current shift: an empty key, which finds no shift.
        QVERIFY(awaited(service.shift(QString()).shift()).uuid.isEmpty());

        Shift current;
        current.uuid = QStringLiteral("g1");
        current.id = 1; // the environment stores a shift only when its id or updated_at differs
        env.generalShift.set(current);
        QCOMPARE(awaited(service.shift(QString()).shift()).uuid, QStringLiteral("g1"));
        QCOMPARE(awaited(service.shift(QStringLiteral("g2")).shift()).uuid, QStringLiteral("g2"));
        QVERIFY(awaited(service.shiftByUuid(QString()).shift()).uuid.isEmpty());
    }
};

VX4_REGISTER_TEST(TestLogicService)
#include "tst_logicservice.moc"
