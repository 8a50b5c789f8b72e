#include "appcore/appenv.h"
#include "entities/discount.h"
#include "entities/menu.h"
#include "logic/logicservice.h"
#include "onworker.h"
#include "pointdbfixture.h"
#include "repos/entityrepo.h"
#include "seedrows.h"
#include "services/mathcore/mathcoreservice.h"
#include "testrunner.h"

#include <QJsonArray>
#include <QtTest>

namespace {
using SeedRows::insert;
using SeedRows::values;

Discount nPlusOnePromo(int id, bool active, bool toAll, int n = 3)
{
    Discount d;
    d.id = id;
    d.uuid = QStringLiteral("d%1").arg(id);
    d.type = QStringLiteral("n_plus_one");
    d.is_active = active;
    d.is_to_all = toAll;
    d.n_plus_one_quantity = n;
    return d;
}

ReceiptItem nPlusOneItem(int menuId, int recipeId, double quantity, int discountId)
{
    ReceiptItem item;
    item.menu_id = menuId;
    item.recipe_id = recipeId;
    item.quantity = quantity;
    item.discount_id = discountId;
    return item;
}

// Promotion 1 (N given) covers menu position 10; client c1 has order o1
// with the unpaid "full" receipt r1.
bool seedPromotion(int n)
{
    return insert("discount", values({{"id", 1}, {"uuid", "d1"}, {"type", "n_plus_one"},
                                      {"n_plus_one_quantity", n}}))
        && insert("menu", values({{"id", 10}, {"uuid", "m10"}}))
        && insert("menu", values({{"id", 20}, {"uuid", "m20"}}))
        && insert("menu_group_rule", values({{"uuid", "g1"}, {"owner_uuid", "d1"},
                                             {"owner_type", "discount"}, {"is_include", 1},
                                             {"menu_uuid", "m10"}}))
        && insert("client", values({{"uuid", "c1"}}))
        && insert("order", values({{"uuid", "o1"}, {"client_uuid", "c1"}}))
        && insert("receipt", values({{"uuid", "r1"}, {"order_uuid", "o1"}, {"type", "full"}}));
}

bool seedItems(const QString &receipt, int menuId, int count, int discountId, int first = 0)
{
    for (int i = 0; i < count; ++i) {
        if (!insert("receipt_item",
                    values({{"uuid", QStringLiteral("%1-%2-%3").arg(receipt).arg(menuId).arg(first + i)},
                            {"receipt_uuid", receipt},
                            {"menu_id", menuId},
                            {"recipe_id", 0},
                            {"quantity", 1},
                            {"discount_id", discountId}})))
            return false;
    }
    return true;
}

QList<ReceiptItem> nPlusOneItems(int bought, int rewards)
{
    QList<ReceiptItem> items;
    for (int i = 0; i < bought; ++i)
        items << nPlusOneItem(10, 0, 1.0, 0);
    for (int i = 0; i < rewards; ++i)
        items << nPlusOneItem(10, 0, 1.0, 1);
    return items;
}
}

// N+1 promotion counts, client progress rows and client discounts.
class TestMathCoreNPlusOne : public QObject
{
    Q_OBJECT

    std::unique_ptr<PointDbFixture> m_db;
    std::unique_ptr<AppEnv> m_env;
    std::unique_ptr<LogicService> m_logic;
    std::unique_ptr<MathCoreService> m_math;

private slots:
    void init()
    {
        m_db = std::make_unique<PointDbFixture>(PointDbFixture::Migrated);
        QVERIFY(m_db->isReady());
        m_env = std::make_unique<AppEnv>();
        m_logic = std::make_unique<LogicService>(m_env.get());
        m_math = std::make_unique<MathCoreService>(m_env.get(), m_logic.get());
    }

    void cleanup()
    {
        m_math.reset();
        m_logic.reset();
        m_env.reset();
        m_db.reset();
    }

    void countsBoughtAndRewardsPerPromotion()
    {
        const QMap<int, Discount> promos = {{1, nPlusOnePromo(1, true, false)},
                                            {2, nPlusOnePromo(2, true, true)},
                                            {3, nPlusOnePromo(3, false, true)}};
        QMultiMap<QString, int> menus;
        menus.insert(QStringLiteral("10-0"), 1);
        menus.insert(QStringLiteral("10-0"), 3); // inactive
        menus.insert(QStringLiteral("10-5"), 4); // not a promotion
        const QList<ReceiptItem> items = {
            nPlusOneItem(10, 0, 2.0, 0), // counts for 1 and, as everything, for 2
            nPlusOneItem(10, 0, 1.0, 1), // a reward of 1: counts for 2 only
            nPlusOneItem(10, 5, 1.0, 0), // its own recipe does not match the rule of recipe 0
            nPlusOneItem(20, 0, 1.0, 2), // a reward of 2
        };
        const QMap<int, NPlusOneCount> counts = MathCoreService::countNPlusOne(items, promos, menus);
        QCOMPARE(counts.keys(), QList<int>({1, 2}));
        QCOMPARE(counts.value(1).bought, 2.0);
        QCOMPARE(counts.value(1).rewards, 1.0);
        QCOMPARE(counts.value(2).bought, 4.0);
        QCOMPARE(counts.value(2).rewards, 1.0);
    }

    void isNPlusOneReached_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("bought");
        QTest::addColumn<int>("rewards");
        QTest::addColumn<double>("saved");
        QTest::addColumn<bool>("reached");
        QTest::newRow("three bought reach N = 3") << 3 << 3 << 0 << 0.0 << true;
        QTest::newRow("two bought do not") << 3 << 2 << 0 << 0.0 << false;
        QTest::newRow("after one reward five bought do not reach the next") << 3 << 5 << 1 << 0.0
                                                                         << false;
        QTest::newRow("after one reward six bought reach the next") << 3 << 6 << 1 << 0.0 << true;
        QTest::newRow("a saved remainder of 2 and one bought reach") << 3 << 1 << 0 << 2.0 << true;
        QTest::newRow("a saved remainder of 1 and one bought do not") << 3 << 1 << 0 << 1.0
                                                                     << false;
        QTest::newRow("N = 0 is never reached") << 0 << 9 << 0 << 0.0 << false;
    }

    void isNPlusOneReached()
    {
        QFETCH(int, n);
        QFETCH(int, bought);
        QFETCH(int, rewards);
        QFETCH(double, saved);
        QFETCH(bool, reached);
        QVERIFY(seedPromotion(n));
        QVERIFY(seedItems("r1", 10, bought, 0));
        QVERIFY(seedItems("r1", 10, rewards, 1, 100));
        QVERIFY(seedItems("r1", 20, 4, 0)); // outside the promotion
        if (saved > 0)
            QVERIFY(insert("n_plus_one_to_client",
                           values({{"uuid", "p1"}, {"discount_uuid", "d1"}, {"client_uuid", "c1"},
                                   {"remain_quantity", saved}})));
        Order order;
        order.uuid = QStringLiteral("o1");
        order.client_uuid = QStringLiteral("c1");
        m_env->selectedOrder.set(order);

        QCOMPARE(onWorker([this] { return m_math->isNPlusOneReached(1); }), reached);
        QCOMPARE(onWorker([this] { return m_math->isNPlusOneReached(404); }), false);
    }

    void updateNPlusOneToClientIsSymmetric()
    {
        QVERIFY(seedPromotion(3));
        const QList<ReceiptItem> items = nPlusOneItems(4, 1);

        const QList<NPlusOneToClient> added =
            onWorker([&] { return m_math->updateNPlusOneToClient("c1", items, +1); });
        QCOMPARE(added.size(), 1);
        const NPlusOneToClient row = added.first();
        QVERIFY(!row.uuid.isEmpty());
        QVERIFY(!row.uuid.startsWith(QLatin1Char('{')));
        QCOMPARE(row.discount_uuid, QStringLiteral("d1"));
        QCOMPARE(row.client_uuid, QStringLiteral("c1"));
        QCOMPARE(row.total_quantity, 4.0);
        QCOMPARE(row.remain_quantity, 1.0); // 4 bought less 3 used by the reward
        QVERIFY(row.created_at.endsWith(QLatin1Char('Z')));
        QCOMPARE(row.updated_at, row.created_at);
        // A new row carries every column in its change body.
        QCOMPARE(row.toChangedJson().keys().size(), row.toJson().keys().size());
        QVERIFY(onWorker([&] { return EntityRepo::insert(added).waitForFinished(), true; }));

        const QList<NPlusOneToClient> taken =
            onWorker([&] { return m_math->updateNPlusOneToClient("c1", items, -1); });
        QCOMPARE(taken.size(), 1);
        QCOMPARE(taken.first().uuid, row.uuid);
        QCOMPARE(taken.first().total_quantity, 0.0);
        QCOMPARE(taken.first().remain_quantity, 0.0);
        QCOMPARE(taken.first().created_at, row.created_at);
    }

    void updateNPlusOneToClientWithoutARow_data()
    {
        QTest::addColumn<QString>("client");
        QTest::addColumn<int>("bought");
        QTest::addColumn<int>("rewards");
        QTest::addColumn<int>("sign");
        QTest::addColumn<int>("rows");
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("remain");
        QTest::newRow("taking back without rewards makes no row") << "c1" << 4 << 0 << -1 << 0
                                                                  << 0.0 << 0.0;
        QTest::newRow("taking back with rewards makes a negative row") << "c1" << 4 << 1 << -1 << 1
                                                                       << -4.0 << -1.0;
        QTest::newRow("no client uuid") << "" << 4 << 1 << 1 << 0 << 0.0 << 0.0;
        QTest::newRow("a client that is not stored") << "c9" << 4 << 1 << 1 << 0 << 0.0 << 0.0;
        QTest::newRow("no items") << "c1" << 0 << 0 << 1 << 0 << 0.0 << 0.0;
    }

    void updateNPlusOneToClientWithoutARow()
    {
        QFETCH(QString, client);
        QFETCH(int, bought);
        QFETCH(int, rewards);
        QFETCH(int, sign);
        QFETCH(int, rows);
        QFETCH(double, total);
        QFETCH(double, remain);
        QVERIFY(seedPromotion(3));
        const QList<ReceiptItem> items = nPlusOneItems(bought, rewards);
        const QList<NPlusOneToClient> found =
            onWorker([&] { return m_math->updateNPlusOneToClient(client, items, sign); });
        QCOMPARE(found.size(), rows);
        if (rows) {
            QCOMPARE(found.first().total_quantity, total);
            QCOMPARE(found.first().remain_quantity, remain);
        }
    }

    void countItemsForDiscount_data()
    {
        QTest::addColumn<int>("inReceipt");
        QTest::addColumn<QJsonArray>("qtys");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("expected");
        for (int k = 0; k < 6; ++k) {
            QTest::addRow("[2] with %d in the receipt", k)
                << k << QJsonArray{2} << true << ((k + 1) % 3 == 0);
        }
        QTest::newRow("[] is always true") << 1 << QJsonArray{} << true << true;
        QTest::newRow("disabled is always false") << 2 << QJsonArray{2} << false << false;
        QTest::newRow("a negative count is read as 0") << 1 << QJsonArray{-1} << true << true;
        QTest::newRow("a text is read as 0") << 1 << QJsonArray{"2"} << true << true;
    }

    void countItemsForDiscount()
    {
        QFETCH(int, inReceipt);
        QFETCH(QJsonArray, qtys);
        QFETCH(bool, enabled);
        QFETCH(bool, expected);
        QVERIFY(seedPromotion(3));
        QVERIFY(seedItems("r1", 10, inReceipt, 0));
        QVERIFY(seedItems("r1", 20, 2, 0)); // another position
        QCOMPARE(onWorker([&] {
                     return m_math->countItemsForDiscount("r1", 10, 0, enabled, qtys);
                 }),
                 expected);
    }

    void countItemsForDiscountInOrderWithoutAReceipt()
    {
        Order order;
        order.uuid = QStringLiteral("o-none");
        Menu menu;
        menu.id = 10;
        const auto ask = [&](const QJsonArray &qtys, bool enabled) {
            return onWorker([&] {
                return m_math->countItemsForDiscountInOrder(order, menu, 0, enabled, qtys);
            });
        };
        QVERIFY(ask(QJsonArray{0}, true));
        QVERIFY(ask(QJsonArray{}, true));
        QVERIFY(!ask(QJsonArray{2}, true));
        QVERIFY(!ask(QJsonArray{0}, false));
    }

    void clientDiscountForOrder_data()
    {
        QTest::addColumn<QString>("client");
        QTest::addColumn<int>("percent");
        QTest::newRow("a stepped client discount gives the reached step") << "c-steps" << 700;
        QTest::newRow("a plain client discount gives its percent") << "c-plain" << 500;
        QTest::newRow("no step reached keeps the discount's percent") << "c-new" << 500;
        QTest::newRow("another type gives nothing") << "c-bonus" << 0;
        QTest::newRow("a missing discount gives nothing") << "c-nodiscount" << 0;
        QTest::newRow("an unknown client gives nothing") << "c-unknown" << 0;
        QTest::newRow("no client gives nothing") << "" << 0;
    }

    void clientDiscountForOrder()
    {
        QFETCH(QString, client);
        QFETCH(int, percent);
        QVERIFY(insert("discount", values({{"id", 5}, {"type", "client_simple"}, {"percent", 500},
                                           {"is_steps", 1}})));
        QVERIFY(insert("discount", values({{"id", 6}, {"type", "client_simple"}, {"percent", 500}})));
        QVERIFY(insert("discount", values({{"id", 7}, {"type", "client_bonus"}, {"percent", 500}})));
        QVERIFY(insert("discount_step", values({{"id", 1}, {"discount_id", 5}, {"up_amount", 10},
                                                {"percent", 700}})));
        QVERIFY(insert("discount_step", values({{"id", 2}, {"discount_id", 5}, {"up_amount", 50},
                                                {"percent", 900}})));
        QVERIFY(insert("client", values({{"uuid", "c-steps"}, {"discount_id", 5}, {"total_spent", 20}})));
        QVERIFY(insert("client", values({{"uuid", "c-new"}, {"discount_id", 5}, {"total_spent", 5}})));
        QVERIFY(insert("client", values({{"uuid", "c-plain"}, {"discount_id", 6}})));
        QVERIFY(insert("client", values({{"uuid", "c-bonus"}, {"discount_id", 7}})));
        QVERIFY(insert("client", values({{"uuid", "c-nodiscount"}, {"discount_id", 404}})));
        QCOMPARE(onWorker([&] { return m_math->clientDiscountForOrder(client); }), percent);
    }

    void nPlusOneToClientForItemsReturnsStoredRowsOnly()
    {
        QVERIFY(seedPromotion(3));
        QVERIFY(insert("discount", values({{"id", 2}, {"uuid", "d2"}, {"type", "n_plus_one"},
                                           {"n_plus_one_quantity", 2}})));
        QVERIFY(insert("menu_group_rule", values({{"uuid", "g2"}, {"owner_uuid", "d2"},
                                                  {"owner_type", "discount"}, {"is_include", 1},
                                                  {"menu_uuid", "m20"}})));
        QVERIFY(insert("n_plus_one_to_client", values({{"uuid", "p1"}, {"discount_uuid", "d1"},
                                                       {"client_uuid", "c1"}, {"total_quantity", 5}})));
        QVERIFY(insert("n_plus_one_to_client", values({{"uuid", "p2"}, {"discount_uuid", "d2"},
                                                       {"client_uuid", "c1"}})));
        const QList<ReceiptItem> items = nPlusOneItems(2, 0);
        const QList<NPlusOneToClient> rows =
            onWorker([&] { return m_math->nPlusOneToClientForItems("c1", items); });
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().uuid, QStringLiteral("p1"));
        QCOMPARE(rows.first().total_quantity, 5.0);
        QVERIFY(onWorker([&] { return m_math->nPlusOneToClientForItems("", items); }).isEmpty());
        QVERIFY(onWorker([&] { return m_math->nPlusOneToClientForItems("c1", {}); }).isEmpty());
    }
};

VX4_REGISTER_TEST(TestMathCoreNPlusOne)
#include "tst_mathcorenplusone.moc"
