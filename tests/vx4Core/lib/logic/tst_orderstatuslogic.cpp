#include "logic/orderstatuslogic.h"
#include "orderlogicdb.h"
#include "testrunner.h"

#include "shared/exceptions.h"

#include <QtTest>

// The status a new order gets, and a status by name.
class TestOrderStatusLogic : public QObject
{
    Q_OBJECT

    static bool status(const OrderLogicDb &db, int id, const char *name, int active)
    {
        return db.insert(QStringLiteral("order_status"), {{QStringLiteral("id"), id},
                                                          {QStringLiteral("name"), QString::fromLatin1(name)},
                                                          {QStringLiteral("is_active"), active}});
    }

private slots:
    void firstActiveFallsBackToCreated()
    {
        OrderLogicDb db;
        const OrderStatusLogic logic{QString()};
        QCOMPARE(awaited(logic.firstActive()), QStringLiteral("created"));
        QVERIFY(status(db, 1, "draft", 0));
        QCOMPARE(awaited(logic.firstActive()), QStringLiteral("created"));
        QVERIFY(status(db, 7, "cooking", 1));
        QVERIFY(status(db, 3, "accepted", 1));
        QCOMPARE(awaited(logic.firstActive()), QStringLiteral("accepted"));
        // Found by name whether active or not.
        QCOMPARE(awaited(OrderStatusLogic(QStringLiteral("draft")).orderStatus()).id, 1);
    }

    void failingStatementIsNoFallback()
    {
        OrderLogicDb db;
        QVERIFY(db.exec(QStringLiteral("DROP TABLE order_status")));
        QVERIFY_THROWS_EXCEPTION(DBException, awaited(OrderStatusLogic(QString()).firstActive()));
    }
};

VX4_REGISTER_TEST(TestOrderStatusLogic)
#include "tst_orderstatuslogic.moc"
