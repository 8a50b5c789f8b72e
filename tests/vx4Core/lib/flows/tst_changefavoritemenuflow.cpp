#include "order/orderflowbench.h"
#include "testrunner.h"

#include <QSignalSpy>
#include <QtTest>

// One position goes in and out of the favourites.
class TestChangeFavoriteMenuFlow : public QObject
{
    Q_OBJECT

private slots:
    void togglesThePosition()
    {
        OrderFlowBench bench;
        QVERIFY(bench.seed("menu", SeedRows::values({{"id", 4}, {"uuid", "m-4"}})));
        QSignalSpy tables(&bench.env, &AppEnv::tablesChanged);
        const auto state = [&bench] {
            return bench
                .value("SELECT is_favorite || '|' || (IFNULL(favorite_at, 0) > 100) || '|' || "
                       "IFNULL(favorite_by, 0) FROM menu WHERE id = 4")
                .toString();
        };

        QCOMPARE(bench.run("change_favorite_menu_flow", {{"menu_id", 4}}), QStringList());
        QCOMPARE(state(), QString("1|1|7"));
        QTRY_VERIFY(bench.env.menuModel.getById(4).is_favorite);
        QCOMPARE(bench.run("change_favorite_menu_flow", {{"menu_id", 4}}), QStringList());
        QCOMPARE(state(), QString("0|0|0"));
        QCOMPARE(bench.journal(), (QStringList{"menu m-4", "menu m-4"}));
        QVERIFY(bench.journalBody("m-4").contains("favorite_by"));
        QTRY_COMPARE(tables.count(), 2);
        QCOMPARE(tables.at(0).at(0).value<TableSet>(), TableSet{"menu"});
    }

    void anUnknownPositionIsRefused_data()
    {
        QTest::addColumn<QJsonObject>("args");
        QTest::newRow("no such id") << QJsonObject{{"menu_id", 99}};
        QTest::newRow("no id") << QJsonObject();
        QTest::newRow("id not a number") << QJsonObject{{"menu_id", "4"}};
    }
    void anUnknownPositionIsRefused()
    {
        QFETCH(QJsonObject, args);
        OrderFlowBench bench;
        QVERIFY(bench.seed("menu", SeedRows::values({{"id", 4}, {"uuid", "m-4"}})));
        QCOMPARE(bench.run("change_favorite_menu_flow", args),
                 (QStringList{"Позиция меню не найдена", ""}));
        QVERIFY(bench.journal().isEmpty());
        QCOMPARE(bench.value("SELECT is_favorite FROM menu").toInt(), 0);
    }
};

VX4_REGISTER_TEST(TestChangeFavoriteMenuFlow)
#include "tst_changefavoritemenuflow.moc"
