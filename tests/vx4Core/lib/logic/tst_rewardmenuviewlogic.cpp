#include "logic/rewardmenuviewlogic.h"
#include "testrunner.h"
#include "viewlogicdb.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

namespace {
QStringList namesOf(const RewardsRow &group)
{
    QStringList names;
    for (const QJsonValue &item : group.items)
        names << item.toObject().value(QStringLiteral("name")).toString();
    return names;
}
}

// The reward picker: N+1 rewards grouped by reward-group name.
class TestRewardMenuViewLogic : public QObject
{
    Q_OBJECT

private slots:
    void rewardsAreGroupedByRewardGroupName()
    {
        ViewLogicDb db;
        QVERIFY(db.insertAll({
            {"menu", {{"id", 1}, {"uuid", "m1"}, {"name", "Чипсы"}, {"sort_position", 1}}},
            {"menu", {{"id", 2}, {"uuid", "m2"}, {"name", "Орешки"}, {"sort_position", 2}}},
            {"menu", {{"id", 3}, {"uuid", "m3"}, {"name", "Кружка"}, {"sort_position", 3}}},
            {"menu", {{"id", 4}, {"uuid", "m4"}, {"name", "Хлеб"}, {"sort_position", 0}}},
            {"menu_group", {{"uuid", "gB1"}, {"name", "Пиво"}}},
            {"menu_group", {{"uuid", "gR1"}, {"name", "Закуски"}}},
            {"menu_group", {{"uuid", "gR2"}, {"name", "Закуски"}}},
            // Position 1 is a reward of d11 through two rules of one group
            // and a bought item of d11 too; position 2 a reward of d12;
            // position 3 a reward of d14 directly; position 4 of nothing.
            {"menu_group_rule", {{"uuid", "a"}, {"menu_uuid", "m1"}, {"owner_uuid", "gR1"}}},
            {"menu_group_rule", {{"uuid", "b"}, {"menu_uuid", "m1"}, {"owner_uuid", "gR1"}}},
            {"menu_group_rule", {{"uuid", "c"}, {"menu_uuid", "m1"}, {"owner_uuid", "gB1"}}},
            {"menu_group_rule", {{"uuid", "d"}, {"menu_uuid", "m2"}, {"owner_uuid", "gR2"}}},
            {"menu_group_rule", {{"uuid", "e"}, {"menu_uuid", "m3"}, {"owner_uuid", "d14"}, {"owner_type", "n_plus_one_reward"}}},
            {"discount", {{"id", 11}, {"uuid", "d11"}, {"name", "Три пива"}, {"n_plus_one_quantity", 3}, {"menu_group_uuid", "gB1"}, {"reward_menu_group_uuid", "gR1"}}},
            {"discount", {{"id", 12}, {"uuid", "d12"}, {"name", "Сет"}, {"n_plus_one_quantity", 2.5}, {"is_to_all", 1}, {"reward_menu_group_uuid", "gR2"}}},
            {"discount", {{"id", 14}, {"uuid", "d14"}, {"name", "Подарок"}, {"n_plus_one_quantity", 4}}},
            // Two kegs on taps and one item of the order for position 1.
            {"keg", {{"uuid", "k1"}, {"menu_id", 1}, {"tap_id", 1}, {"quantity", 50}}},
            {"keg", {{"uuid", "k2"}, {"menu_id", 1}, {"tap_id", 2}, {"quantity", 30}}},
            {"receipt", {{"uuid", "r1"}, {"order_uuid", "o1"}}},
            {"receipt_item", {{"uuid", "i1"}, {"receipt_uuid", "r1"}, {"menu_id", 1}}},
        }));

        const QList<RewardsRow> groups = RewardMenuViewLogic().rewardMenuView(QStringLiteral("o1")).result();
        QCOMPARE(groups.size(), 2);

        // Both reward groups named "Закуски" share the group opened by d11.
        QCOMPARE(groups[0].caption, QStringLiteral("Три пива: купи 3 шт из 'Пиво'"));
        QCOMPARE(namesOf(groups[0]), QStringList({"Чипсы", "Орешки"}));
        QCOMPARE(groups[0].rewardDiscountId, 11);
        QCOMPARE(groups[0].groupUuidBuy, QStringLiteral("gB1"));
        QCOMPARE(groups[0].nPlusOneQuantity, 3.0);
        QCOMPARE(groups[0].isToAll, false);

        const QJsonObject chips = groups[0].items[0].toObject();
        QCOMPARE(chips.value("count").toInt(), 1); // not once per keg or rule
        QCOMPARE(chips.value("kegQuantity").toDouble(), 80.0);
        QCOMPARE(chips.value("haveRewards").toBool(), true);
        QCOMPARE(chips.value("groupName").toString(), QStringLiteral("Закуски"));
        QCOMPARE(groups[0].items[1].toObject().value("rewardDiscountId").toInt(), 12);
        QCOMPARE(groups[0].items[1].toObject().value("isToAll").toBool(), true);

        // A direct reward is grouped under its discount's name.
        QCOMPARE(groups[1].caption, QStringLiteral("Подарок: купи 4 шт из 'Конкретный товар'"));
        QCOMPARE(namesOf(groups[1]), QStringList({"Кружка"}));
        QCOMPARE(groups[1].groupUuidBuy, QStringLiteral("d14"));
    }

    void aRewardForEveryPositionListsThemUnderTheEmptyName()
    {
        ViewLogicDb db;
        QVERIFY(db.insertAll({
            {"menu", {{"id", 2}, {"uuid", "m2"}, {"name", "Б"}, {"sort_position", 1}}},
            {"menu", {{"id", 1}, {"uuid", "m1"}, {"name", "А"}, {"sort_position", 1}}},
            {"menu", {{"id", 3}, {"uuid", "m3"}, {"name", "В"}, {"is_active", 0}}},
            {"discount", {{"id", 5}, {"uuid", "d5"}, {"name", "Любая"}, {"n_plus_one_quantity", 2}, {"reward_is_to_all", 1}}},
        }));
        const QList<RewardsRow> groups = RewardMenuViewLogic().rewardMenuView(QString()).result();
        QCOMPARE(groups.size(), 1);
        QCOMPARE(groups[0].caption, QStringLiteral("Любая: купи 2 шт из 'Группа не выбрана'"));
        QCOMPARE(namesOf(groups[0]), QStringList({"А", "Б"}));
        QCOMPARE(groups[0].items[0].toObject().value("count").toInt(), 0);
    }

    void noRewardGivesNoGroup()
    {
        ViewLogicDb db;
        QVERIFY(db.insert("menu", {{"id", 1}, {"uuid", "m1"}}));
        QVERIFY(db.insert("discount", {{"id", 5}, {"uuid", "d5"}, {"menu_group_uuid", "g"}}));
        QVERIFY(RewardMenuViewLogic().rewardMenuView(QStringLiteral("o1")).result().isEmpty());
    }

    void captionRules_data()
    {
        QTest::addColumn<QString>("discountName");
        QTest::addColumn<double>("quantity");
        QTest::addColumn<QString>("buyGroup");
        QTest::addColumn<bool>("isToAll");
        QTest::addColumn<QString>("caption");

        QTest::newRow("the buy group's name")
            << "Акция" << 3.0 << "Пиво" << true << "Акция: купи 3 шт из 'Пиво'";
        QTest::newRow("no buy group, every position can be bought")
            << "Акция" << 3.0 << "" << true << "Акция: купи 3 шт из 'Любой группы'";
        QTest::newRow("no buy group chosen")
            << "Акция" << 3.0 << "" << false << "Акция: купи 3 шт из 'Группа не выбрана'";
        QTest::newRow("a fractional quantity keeps its fraction")
            << "Акция" << 2.5 << "Пиво" << false << "Акция: купи 2.5 шт из 'Пиво'";
        QTest::newRow("placeholders inside the discount name stay as they are")
            << "Скидка %2 и %3" << 2.0 << "Пиво" << false << "Скидка %2 и %3: купи 2 шт из 'Пиво'";
    }

    void captionRules()
    {
        QFETCH(QString, discountName);
        QFETCH(double, quantity);
        QFETCH(QString, buyGroup);
        QFETCH(bool, isToAll);
        RewardsItemRow row;
        row.discount_name = discountName;
        row.n_plus_one_quantity = quantity;
        row.group_name_buy = buyGroup;
        row.is_to_all = isToAll;
        QTEST(RewardMenuViewLogic::caption(row), "caption");
    }

    void itemMarks_data()
    {
        QTest::addColumn<int>("systemCode");
        QTest::addColumn<QString>("saleSpecification");
        QTest::addColumn<bool>("isMark");
        QTest::addColumn<bool>("isKeg");
        QTest::addColumn<bool>("isStrongAlcohol");

        QTest::newRow("marked goods, code 31") << 31 << "simple" << true << false << false;
        QTest::newRow("marked goods, code 33") << 33 << "" << true << false << false;
        QTest::newRow("other codes are not marked") << 32 << "light_alcohol" << false << false << false;
        QTest::newRow("alcoholic keg drink") << 1 << "keg_alcohol" << false << true << false;
        QTest::newRow("soft keg drink") << 1 << "keg_non_alcohol" << false << true << false;
        QTest::newRow("strong alcohol") << 1 << "strong_alcohol" << false << false << true;
        QTest::newRow("the comparison is case-sensitive") << 1 << "Keg_Alcohol" << false << false << false;
    }

    void itemMarks()
    {
        QFETCH(int, systemCode);
        QFETCH(QString, saleSpecification);
        RewardsItemRow row;
        row.system_code = systemCode;
        row.sale_specification = saleSpecification;
        const QJsonObject json = row.toJson();
        QTEST(json.value("isMark").toBool(), "isMark");
        QTEST(json.value("isKeg").toBool(), "isKeg");
        QTEST(json.value("isStrongAlcohol").toBool(), "isStrongAlcohol");
        QVERIFY(!json.contains("group_name_buy"));
    }
};

VX4_REGISTER_TEST(TestRewardMenuViewLogic)
#include "tst_rewardmenuviewlogic.moc"
