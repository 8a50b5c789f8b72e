#include "logic/tapmenuviewlogic.h"
#include "testrunner.h"
#include "viewlogicdb.h"

#include <QJsonArray>
#include <QtTest>

// The taps with the kegs standing on them.
class TestTapMenuViewLogic : public QObject
{
    Q_OBJECT

private slots:
    void everyLiveTapWithItsKegs()
    {
        ViewLogicDb db;
        QVERIFY(db.insertAll({
            {"tap", {{"id", 1}, {"name", "Кран 1"}}},
            {"tap", {{"id", 2}, {"name", "Кран 2"}}},
            {"tap", {{"id", 3}, {"name", "Старый"}, {"deleted_at", 5}}},
            {"tap", {{"id", 7}, {"name", "Кран 7"}}},
            {"menu", {{"id", 1}, {"uuid", "m1"}, {"name", "Светлое"}, {"price", 250}, {"nomenclature_id", 1}}},
            {"menu", {{"id", 2}, {"uuid", "m2"}, {"name", "Тёмное"}, {"is_active", 0}}},
            {"nomenclature", {{"id", 1}, {"uuid", "n1"}, {"sale_specification", "keg_alcohol"}}},
            {"keg", {{"uuid", "k1"}, {"id", 11}, {"menu_id", 1}, {"tap_id", 1}, {"quantity", 50}, {"used_quantity", 10}, {"rotted_at", 200}, {"expired_at", 100}}},
            {"keg", {{"uuid", "k2"}, {"id", 12}, {"menu_id", 1}, {"tap_id", 2}, {"quantity", 30}, {"used_quantity", 30}}},
            {"keg", {{"uuid", "k5"}, {"id", 15}, {"menu_id", 1}, {"tap_id", 2}, {"quantity", 30}, {"deleted_at", 1}}},
            {"keg", {{"uuid", "k3"}, {"id", 13}, {"menu_id", 2}, {"tap_id", 7}, {"quantity", 20}, {"expired_at", 100}}},
            {"keg", {{"uuid", "k4"}, {"id", 14}, {"menu_id", 1}, {"tap_id", 7}, {"quantity", 20}, {"rotted_at", 90}, {"expired_at", 300}}},
            // Position 1 is in group g1, which two N+1 discounts are bought from;
            // position 2 is inactive, so the same rule gives it nothing.
            {"menu_group_rule", {{"uuid", "a"}, {"menu_uuid", "m1"}, {"owner_uuid", "g1"}}},
            {"menu_group_rule", {{"uuid", "b"}, {"menu_uuid", "m2"}, {"owner_uuid", "g1"}}},
            {"discount", {{"id", 1}, {"uuid", "d1"}, {"menu_group_uuid", "g1"}, {"n_plus_one_quantity", 5}}},
            {"discount", {{"id", 2}, {"uuid", "d2"}, {"menu_group_uuid", "g1"}, {"n_plus_one_quantity", 2}}},
        }));

        QList<TapMenuRow> taps = TapMenuViewLogic().tapMenuView().result();
        std::sort(taps.begin(), taps.end(), [](const TapMenuRow &a, const TapMenuRow &b) {
            return std::pair(a.tap_id.toInt(), a.keg_uuid) < std::pair(b.tap_id.toInt(), b.keg_uuid);
        });
        QStringList seen;
        for (const TapMenuRow &tap : taps)
            seen << tap.tap_id + QLatin1Char(':') + tap.keg_uuid;
        QCOMPARE(seen, QStringList({"1:k1", "2:", "7:k3", "7:k4"}));

        const TapMenuRow &first = taps[0];
        QVERIFY(first.has_keg);
        QCOMPARE(first.tap_name, QStringLiteral("Кран 1"));
        QCOMPARE(first.menu_name, QStringLiteral("Светлое"));
        QCOMPARE(first.price, 250);
        QCOMPARE(first.quantity, 50.0);
        QCOMPARE(first.used_quantity, 10.0);
        QCOMPARE(first.keg_menu_id, 1);
        QCOMPARE(first.expired_min_date, qint64(100));
        QCOMPARE(first.sale_specification, QStringLiteral("keg_alcohol"));
        QCOMPARE(first.n_plus_one_quantities, QJsonArray({2, 5}));
        QVERIFY(first.have_discount);

        // A used-up or deleted keg leaves the tap empty.
        const TapMenuRow &empty = taps[1];
        QVERIFY(!empty.has_keg);
        QCOMPARE(empty.tap_name, QStringLiteral("Кран 2"));
        QVERIFY(empty.keg_uuid.isEmpty());
        QCOMPARE(empty.price, 0);

        // An inactive position has no N+1 facts; a missing rot time gives 0.
        QVERIFY(!taps[2].have_discount);
        QVERIFY(taps[2].n_plus_one_quantities.isEmpty());
        QCOMPARE(taps[2].expired_min_date, qint64(0));
        QCOMPARE(taps[3].expired_min_date, qint64(90));
    }
};

VX4_REGISTER_TEST(TestTapMenuViewLogic)
#include "tst_tapmenuviewlogic.moc"
