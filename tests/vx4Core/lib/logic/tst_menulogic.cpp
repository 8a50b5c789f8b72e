#include "logic/menulogic.h"
#include "orderlogicdb.h"
#include "testrunner.h"

#include "constants/goodsconstants.h"

#include <QtTest>

namespace {
bool discount(const OrderLogicDb &db, int id, const QString &type, const QVariantMap &extra = {})
{
    QVariantMap values = row({{"id", id}, {"uuid", QStringLiteral("d%1").arg(id)}, {"type", type},
                              {"name", "n"}, {"percent", 0}, {"sum", 0}, {"entity", "menu"},
                              {"entity_io_type", "in"}, {"calc_type", "c"}});
    values = merged(values, extra);
    return db.insert(QStringLiteral("discount"), values);
}

bool rule(const OrderLogicDb &db, const QString &uuid, const QString &owner, const QString &ownerType,
          const QVariant &menu, const QVariant &recipe = {}, const QVariantMap &extra = {})
{
    QVariantMap values = row({{"uuid", uuid}, {"owner_uuid", owner}, {"owner_type", ownerType},
                              {"is_include", 1}, {"menu_uuid", menu}, {"recipe_uuid", recipe},
                              {"created_at", "2024-01-01"}});
    values = merged(values, extra);
    return db.insert(QStringLiteral("menu_group_rule"), values);
}
}

// One menu position's rows, marked barcode, N+1 promotion and modifier groups.
class TestMenuLogic : public QObject
{
    Q_OBJECT

private slots:
    void positionNomenclatureAndPaymentObject()
    {
        OrderLogicDb db;
        QVERIFY(db.menu(1, row({{"nomenclature_id", 6}, {"kkt_payment_object_id", 31}})));
        QVERIFY(db.menu(2, row({{"kkt_payment_object_id", 77}})));
        QVERIFY(db.insert(QStringLiteral("nomenclature"), row({{"id", 6}, {"created_at", 1}, {"updated_at", 1}})));
        QVERIFY(db.insert(QStringLiteral("kkt_payment_object"),
                          row({{"id", 31}, {"system_code", 31}, {"system_name", "marked"}})));
        QCOMPARE(awaited(MenuLogic(1).nomenclature()).id, 6);
        QCOMPARE(awaited(MenuLogic(2).nomenclature()).id, 0);
        QCOMPARE(awaited(MenuLogic(1).kktPaymentObject()).system_code, 31);
        const KktPaymentObject none = awaited(MenuLogic(2).kktPaymentObject());
        QCOMPARE(none.id, 0);
        QCOMPARE(none.system_code, 0);
        QCOMPARE(awaited(MenuLogic(9).kktPaymentObject()).id, 0);
        QCOMPARE(awaited(MenuLogic(0).byNomenclature(6)).id, 1);
    }

    void truesignGtinPrefersOwnMainLowestBarcode()
    {
        OrderLogicDb db;
        QVERIFY(db.menu(1, row({{"nomenclature_id", 6}, {"legal_entity_uuid", "L1"}})));
        QVERIFY(db.menu(2, row({{"nomenclature_id", 0}})));
        QVERIFY(db.menu(3, row({{"nomenclature_id", 6}})));
        auto barcode = [&db](int id, const char *code, const QVariantMap &extra) {
            QVariantMap values = row({{"id", id}, {"barcode", code}, {"from_truesign", 1}, {"is_main", 0}});
            values = merged(values, extra);
            return db.insert(QStringLiteral("barcode"), values);
        };
        QVERIFY(barcode(1, "nomenclature-main", row({{"nomenclature_id", 6}, {"is_main", 1}})));
        QVERIFY(barcode(2, "own-unmarked", row({{"menu_id", 1}, {"is_main", 1}, {"from_truesign", 0}})));
        QVERIFY(barcode(3, "own-deleted", row({{"menu_id", 1}, {"is_main", 1}, {"deleted_at", 1}})));
        QVERIFY(barcode(4, "own-plain", row({{"menu_id", 1}})));
        QVERIFY(barcode(6, "own-main-6", row({{"menu_id", 1}, {"is_main", 1}})));
        QVERIFY(barcode(5, "own-main-5", row({{"menu_id", 1}, {"is_main", 1}})));
        QVERIFY(barcode(7, "no-nomenclature", row({{"nomenclature_id", 0}})));
        auto remain = [&db](const char *uuid, const char *gtin, const char *legal, double quantity) {
            return db.insert(QStringLiteral("barcode_truesign_remain"),
                             row({{"uuid", uuid}, {"gtin", gtin}, {"legal_entity_uuid", legal},
                                  {"remain_quantity", quantity}, {"created_at", "t"}, {"updated_at", "t"}}));
        };
        QVERIFY(remain("a", "own-main-5", "L1", 2.5));
        QVERIFY(remain("b", "own-main-5", "L1", 1.5));
        QVERIFY(remain("c", "own-main-5", "L2", 10));

        const TruesignGtin own = awaited(MenuLogic(1).truesignGtin());
        QCOMPARE(own.gtin, QStringLiteral("own-main-5"));
        QCOMPARE(own.remain_quantity, 4.0);
        const TruesignGtin throughNomenclature = awaited(MenuLogic(3).truesignGtin());
        QCOMPARE(throughNomenclature.gtin, QStringLiteral("nomenclature-main"));
        QCOMPARE(throughNomenclature.remain_quantity, 0.0);
        QCOMPARE(awaited(MenuLogic(2).truesignGtin()).gtin, QString());
    }

    void nPlusOnePromotions()
    {
        OrderLogicDb db;
        QVERIFY(db.menu(1));
        QVERIFY(db.menu(3));
        QVERIFY(db.menu(4));
        QVERIFY(db.insert(QStringLiteral("recipe"), row({{"id", 5}, {"uuid", "rec5"}, {"created_at", 1}, {"updated_at", 1}})));
        const QString nPlusOne = DiscountType::N_PLUS_ONE;
        QVERIFY(discount(db, 1, nPlusOne, row({{"menu_group_uuid", "grp1"}})));
        QVERIFY(discount(db, 2, nPlusOne));
        QVERIFY(discount(db, 5, nPlusOne, row({{"menu_group_uuid", "grp5"}})));
        QVERIFY(discount(db, 6, nPlusOne, row({{"deleted_at", 1}})));
        QVERIFY(discount(db, 7, DiscountType::SIMPLE));
        QVERIFY(rule(db, "r1", "grp1", "menu", "menu-1"));
        QVERIFY(rule(db, "r2", "d2", "discount", "menu-1", "rec5"));
        QVERIFY(rule(db, "r2-twin", "d2", "discount", "menu-1", "rec5"));
        QVERIFY(rule(db, "r5", "grp5", "menu", "menu-1", "no-such-recipe"));
        QVERIFY(rule(db, "r5-excluding", "grp5", "menu", "menu-4", {}, row({{"is_include", 0}})));
        QVERIFY(rule(db, "r5-deleted", "grp5", "menu", "menu-4", {}, row({{"deleted_at", "x"}})));
        QVERIFY(rule(db, "r6", "d6", "discount", "menu-3"));
        QVERIFY(rule(db, "r7", "d7", "discount", "menu-3"));

        QVERIFY(awaited(MenuLogic(1).discountMenu(0)).isValid());
        QCOMPARE(awaited(MenuLogic(1).discountMenu(5)).id, 2);
        QVERIFY(!awaited(MenuLogic(1).discountMenu(6)).isValid());
        QVERIFY(!awaited(MenuLogic(3).discountMenu(0)).isValid()); // deleted or not N+1

        const QMultiMap<QString, int> promo = awaited(MenuLogic(0).menusPromo());
        QList<int> plain = promo.values(QStringLiteral("1-0"));
        std::sort(plain.begin(), plain.end());
        QCOMPARE(plain, (QList<int>{1, 5}));
        QCOMPARE(promo.values(QStringLiteral("1-5")), QList<int>{2}); // the twin rule is one entry
        QCOMPARE(promo.size(), 3);

        QCOMPARE(awaited(MenuLogic(0).promoByDiscount(2)), (QList<QString>{"1-5", "1-5"}));
        QCOMPARE(awaited(MenuLogic(0).promoByDiscount(1)), QList<QString>{"1-0"});
        QVERIFY(awaited(MenuLogic(0).promoByDiscount(6)).isEmpty());
    }

    void modifierGroupsOfPosition()
    {
        OrderLogicDb db;
        QVERIFY(db.menu(1, row({{"nomenclature_id", 6}})));
        QVERIFY(db.menu(2, row({{"nomenclature_id", 8}})));
        QVERIFY(db.insert(QStringLiteral("recipe"), row({{"id", 1}, {"nomenclature_id", 6}, {"created_at", 1}, {"updated_at", 1}})));
        int id = 0;
        auto groupRule = [&db, &id](int group, const QVariantMap &extra) {
            QVariantMap values = row({{"id", ++id}, {"recipe_change_group_id", group}, {"created_at", 1}, {"updated_at", 1}});
            values = merged(values, extra);
            return db.insert(QStringLiteral("recipe_change_group_rule"), values);
        };
        QVERIFY(groupRule(10, row({{"include_menu_id", 1}})));
        QVERIFY(groupRule(11, row({{"include_menu_category_id", 4}})));
        QVERIFY(groupRule(12, row({{"include_menu_category_id", 4}})));
        QVERIFY(groupRule(12, row({{"exclude_menu_id", 1}})));
        QVERIFY(groupRule(13, row({{"include_menu_id", 1}})));
        QVERIFY(groupRule(13, row({{"exclude_menu_id", 1}, {"deleted_at", 1}})));
        QVERIFY(groupRule(14, row({{"include_menu_id", 1}, {"deleted_at", 1}})));

        QStringList groups = awaited(MenuLogic(1).groupsRecipeChange(4)).split(QLatin1Char(','));
        groups.sort();
        QCOMPARE(groups, (QStringList{"10", "11", "13"}));
        QCOMPARE(awaited(MenuLogic(5).groupsRecipeChange(9)), QString());
        QCOMPARE(awaited(MenuLogic(1).isMod(4)), true);
        QCOMPARE(awaited(MenuLogic(2).isMod(4)), false); // no recipe for its nomenclature
        QCOMPARE(awaited(MenuLogic(3).isMod(9)), false);
    }
};

VX4_REGISTER_TEST(TestMenuLogic)
#include "tst_menulogic.moc"
