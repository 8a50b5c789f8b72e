#include "modeltesting.h"
#include "pointdbfixture.h"
#include "testrunner.h"

#include "models/discountmodel.h"
#include "models/discountstepmodel.h"
#include "models/kktpaymentobjectmodel.h"
#include "models/menumodel.h"
#include "models/orderstatusmodel.h"
#include "models/paymenttypemodel.h"
#include "models/printertaskmodel.h"
#include "models/recipechangemodel.h"
#include "models/recipechangetomodel.h"
#include "models/shiftmodel.h"
#include "models/tablemodel.h"
#include "models/usermodel.h"

#include <QTest>

// What the members add to the common load: their order, their lookups and
// the role values views bind to.
class TestListModels : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        m_db = std::make_unique<PointDbFixture>(PointDbFixture::Migrated);
        QVERIFY(m_db->isReady());
    }
    void cleanup() { m_db.reset(); }

    void userLookupsNeverHandOutThePinAndNeverMatchAnEmptyOne()
    {
        QVERIFY(m_db->exec("INSERT INTO user_general (id, firstname, patronymic, pin, is_active, deleted_at) VALUES "
                           "(1, 'Empty', 'E', '', 1, NULL), (2, 'Anna', 'A', '0123', 0, NULL), "
                           "(3, 'Twin', 'T', '0123', 1, NULL), (4, 'Gone', 'G', '777', 1, 99), "
                           "(5, 'NoPin', 'N', NULL, 1, NULL)"));
        UserModel model;
        QVERIFY(settle(model.update()));
        QCOMPARE(model.rowCount(), 4);

        QCOMPARE(model.getByPin(QString()).id, 0);
        QCOMPARE(model.getByPin(QStringLiteral("")).id, 0);
        QCOMPARE(model.getByPin("0123").id, 2); // the first of two wins
        QCOMPARE(model.getByPin("0123 ").id, 0);
        QCOMPARE(model.getByPin("123").id, 0);
        QCOMPARE(model.getByPin("777").id, 4); // deleted users still sign in
        QCOMPARE(model.getById(5).id, 0);      // no PIN, no row
        QCOMPARE(model.getByRow(-1).id, 0);
        QCOMPARE(model.getByRow(4).id, 0);

        const QHash<int, QByteArray> roles = model.roleNames();
        QCOMPARE(roles.value(261), QByteArray("pinRole"));
        QCOMPARE(column(model, 261), QVariantList({false, true, true, true}));
        QCOMPARE(column(model, 260).at(1), QVariant("A")); // usernameRole is the patronymic
        QVERIFY(!model.data(model.index(0, 0), 266).isValid());
        QVERIFY(!model.data(model.index(0, 0), Qt::DisplayRole).isValid());
    }

    void kktPaymentObjectsStandInIdOrderOnePerId()
    {
        QVERIFY(m_db->exec("INSERT INTO kkt_payment_object (id, system_code, system_name, name) VALUES "
                           "(12, '1', 'a', 'twelve'), (3, '31', 'b', 'three'), (7, 'x', 'c', 'seven')"));
        KktPaymentObjectModel model;
        QVERIFY(settle(model.update()));
        QCOMPARE(column(model, 257), QVariantList({3, 7, 12}));
        QCOMPARE(model.getById(3).system_code, 31);
        QCOMPARE(model.getById(7).system_code, 0);
        QCOMPARE(model.getById(4).isValid(), false);
        QVERIFY(model.roleNames().value(257).isEmpty()); // reached by number only
        QVERIFY(!model.data(model.index(0, 0), 263).isValid());
    }

    void recipeChangeIndexesNameTheLastRowOfAKey()
    {
        QVERIFY(m_db->exec("INSERT INTO recipe_change (id, uuid, name, type) VALUES "
                           "(1, 'a', 'first a', 'change'), (2, 'a', 'second a', 'add'), "
                           "(3, NULL, 'null uuid', 'add'), (4, '', 'empty uuid', 'add')"));
        RecipeChangeModel model;
        QVERIFY(settle(model.update()));
        QCOMPARE(model.getByUuid("a").name, QStringLiteral("second a"));
        QCOMPARE(model.getByUuid(QString()).name, QStringLiteral("empty uuid"));
        QCOMPARE(model.getByUuid("A").isValid(), false);
        QCOMPARE(model.getById(1).type, QStringLiteral("change"));
        QCOMPARE(model.indexOfId(4), 3);
        QVERIFY(!model.data(model.index(0, 0), 259).isValid()); // priceRole carries nothing

        // The indexes follow the next load.
        QVERIFY(m_db->exec("DELETE FROM recipe_change WHERE id = 2"));
        QVERIFY(settle(model.update()));
        QCOMPARE(model.getByUuid("a").name, QStringLiteral("first a"));
        QCOMPARE(model.getById(2).isValid(), false);
    }

    void recipeChangeTargetsFoundById()
    {
        QVERIFY(m_db->exec("INSERT INTO recipe_change_to (id, recipe_change_id, price, is_sub_free) VALUES "
                           "(6, 2, 200, 1), (5, 1, 100, 0)"));
        RecipeChangeToModel model;
        QVERIFY(settle(model.update()));
        QCOMPARE(column(model, 258), QVariantList({100, 200}));
        QCOMPARE(model.getById(6).is_sub_free, true);
        QCOMPARE(model.indexOfId(6), 1);
        const RecipeChangeTo miss = model.getById(9);
        QCOMPARE(miss.recipe_change_id, 0);
        QCOMPARE(miss.is_sub_free, false);
    }

    void orderStatusesListOnlyActiveOnesInIdOrder()
    {
        QVERIFY(m_db->exec("INSERT INTO order_status (id, name, title, is_active) VALUES "
                           "(3, 'ready', 'Готов', 1), (1, 'new', 'Новый', 1), (2, 'hidden', 'Скрыт', 0)"));
        OrderStatusModel model;
        QCOMPARE(model.firstActive(), QString());
        QVERIFY(settle(model.update()));
        QCOMPARE(column(model, 257), QVariantList({"new", "ready"}));
        QCOMPARE(model.firstActive(), QStringLiteral("new"));
        QCOMPARE(model.indexOfName("ready"), 1);
        QCOMPARE(model.indexOfName("hidden"), -1);
        QCOMPARE(model.getByName("Ready").isValid(), false);
        QCOMPARE(model.getByName("ready").title, QStringLiteral("Готов"));
    }

    void printerTasksNewestFirstAndStoppedOnes()
    {
        QVERIFY(m_db->exec("INSERT INTO printer_task (uuid, name, body, status, attempts, is_completed, created_at, "
                           "updated_at) VALUES ('a', 'a', '{}', 'new', 0, 0, 1, 100), "
                           "('b', 'b', '{}', 'in_progress', 0, 0, 1, 300), ('c', 'c', '{}', 'error', 2, 0, 1, 200), "
                           "('d', 'd', '{}', 'error', 2, 1, 1, 50)"));
        PrinterTaskModel model;
        QVERIFY(settle(model.update()));
        QCOMPARE(column(model, 257), QVariantList({"b", "c", "a", "d"}));
        const QList<PrinterTask> stopped = model.stoppedTasks();
        QCOMPARE(stopped.size(), 1);
        QCOMPARE(stopped.first().uuid, QStringLiteral("c"));
        QCOMPARE(model.getByUuid("c").attempts, 2);
        QCOMPARE(model.getByUuid("x").isValid(), false);
    }

    void paymentTypesOldestFirstWithUnknownAgeOnTop()
    {
        QVERIFY(m_db->exec("INSERT INTO payment_type (id, type, name, icon, is_fiscal, is_active, created_at) VALUES "
                           "(1, 'a', 'A', 'i', 1, 1, 300), (2, 'b', 'B', 'i', 0, 1, NULL), (3, 'c', 'C', 'i', 0, 1, 100)"));
        PaymentTypeModel model;
        QCOMPARE(model.getAll().size(), 0);
        QVERIFY(settle(model.update()));
        QCOMPARE(column(model, 257), QVariantList({2, 3, 1}));
        QCOMPARE(model.data(model.index(2, 0), 260), QVariant(true));
        QCOMPARE(model.roleNames().size(), 6);
        QCOMPARE(model.getAll().size(), 3);
        QCOMPARE(model.getByRow(3).is_active, true); // the default type
    }

    void discountsIncludeDeletedOnesAndStepsComeByDiscount()
    {
        QVERIFY(m_db->exec("INSERT INTO discount (id, type, name, percent, sum, entity, entity_io_type, calc_type, "
                           "schedule, deleted_at) VALUES (2, 'simple', 'B', 5, 0, 'e', 'io', 'percent', '{\"monday\":[]}', 9), "
                           "(1, 'simple', 'A', 5, 0, 'e', 'io', 'percent', NULL, NULL)"));
        QVERIFY(m_db->exec("INSERT INTO discount_step (id, discount_id, percent, up_amount) VALUES "
                           "(4, 7, 10, 100), (9, 7, 20, 200), (2, 7, 5, 50), (3, 8, 1, 1)"));
        DiscountModel discounts;
        DiscountStepModel steps;
        QVERIFY(settle(discounts.update()));
        QVERIFY(settle(steps.update()));
        QCOMPARE(column(discounts, 257), QVariantList({1, 2}));
        QCOMPARE(discounts.data(discounts.index(1, 0), 272), QVariant(qint64(9)));
        QCOMPARE(discounts.data(discounts.index(1, 0), 273), QVariant("{\"monday\":[]}"));
        QVERIFY(!discounts.data(discounts.index(0, 0), 274).isValid());
        QCOMPARE(discounts.getById(2).deleted_at, 9);
        QCOMPARE(discounts.indexOfId(2), 1);

        QList<int> ids;
        for (const DiscountStep &step : steps.getByDiscountId(7))
            ids << step.id;
        QCOMPARE(ids, QList<int>({2, 4, 9}));
        QCOMPARE(steps.getByDiscountId(1).size(), 0);
    }

    void tablesGiveTheirPlanAsDoubles()
    {
        QVERIFY(m_db->exec("INSERT INTO `table` (id, uuid, hall_uuid, name, x, y, width, height, shape, max_guests) "
                           "VALUES (1, 'T1', 'h', 'One', 10, 20, 3, 4, 'rect', 6)"));
        TableModel model;
        QVERIFY(settle(model.update()));
        const QVariant x = model.data(model.index(0, 0), 261);
        QCOMPARE(x.typeId(), QMetaType::Double);
        QCOMPARE(x.toDouble(), 10.0);
        QCOMPARE(model.data(model.index(0, 0), 266), QVariant(6));
        QCOMPARE(model.getByUuid("t1").isValid(), false);
        QCOMPARE(model.getByUuid("T1").name, QStringLiteral("One"));
    }

    void menuStandsInSortOrderFoundThroughItsIndex()
    {
        QVERIFY(m_db->exec("INSERT INTO menu (id, uuid, name, price, is_bulk, is_active, is_free_price, sort_position, "
                           "created_at, updated_at) VALUES (9, 'm9', 'A', 1, 0, 1, 0, 2, 1, 1), "
                           "(7, 'm7', 'B', 1, 0, 1, 0, 1, 1, 1), (3, 'm3', 'C', 1, 0, 1, 0, 1, 1, 1)"));
        MenuModel model;
        const Menu none = model.getById(7);
        QVERIFY(none.uuid.isEmpty());
        QCOMPARE(none.max_discount_percent, 100.0);
        QVERIFY(settle(model.update()));
        QCOMPARE(column(model, 257), QVariantList({3, 7, 9}));
        QCOMPARE(model.getById(7).uuid, QStringLiteral("m7"));
        QCOMPARE(column(model, 261), QVariantList({"menu", "menu", "menu"}));
        QVERIFY(!model.data(model.index(0, 0), 267).isValid());
        QVERIFY(!model.data(model.index(0, 0), 289).isValid());
    }

    void lastGeneralShiftIsTheHighestNumberedOne()
    {
        ShiftModel model;
        QVERIFY(model.lastGeneralShift().uuid.isEmpty());
        QVERIFY(m_db->exec("INSERT INTO shift (uuid, type, number, user_id, created_at, closed_at) VALUES "
                           "('g1', 'general', 1, NULL, 1, NULL), ('g2', 'general', 2, NULL, 1, 50), "
                           "('p9', 'personal', 9, 4, 1, NULL)"));
        QVERIFY(settle(model.update()));
        QCOMPARE(column(model, 258), QVariantList({"p9", "g2", "g1"}));
        QCOMPARE(model.lastGeneralShift().uuid, QStringLiteral("g2")); // closed, yet the latest
        QCOMPARE(model.indexOfUuid("g1"), 2);
        QVERIFY(!model.data(model.index(0, 0), 262).isValid());
    }

private:
    std::unique_ptr<PointDbFixture> m_db;
};

VX4_REGISTER_TEST(TestListModels)
#include "tst_listmodels.moc"
