#include "logcapture.h"
#include "order/orderflowbench.h"
#include "testrunner.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QtTest>

namespace {
void seedStopListMenu(const OrderFlowBench &bench)
{
    QVERIFY(bench.seed("menu", SeedRows::values({{"id", 1}, {"uuid", "m-1"}, {"is_stopped", 1},
                                                 {"stopped_comment", "old"}, {"stopped_at", 5},
                                                 {"stopped_by", 2}})));
    QVERIFY(bench.seed("menu", SeedRows::values({{"id", 2}, {"uuid", "m-2"}})));
    QVERIFY(bench.seed("menu", SeedRows::values({{"id", 3}, {"uuid", "m-3"}})));
}

// "is_stopped|comment|stopped_at set|stopped_by" of one position.
QString stopState(const OrderFlowBench &bench, int id)
{
    return bench
        .value(QStringLiteral("SELECT is_stopped || '|' || IFNULL(stopped_comment, '') || '|' || "
                              "(IFNULL(stopped_at, 0) > 100) || '|' || IFNULL(stopped_by, 0) "
                              "FROM menu WHERE id = %1")
                   .arg(id))
        .toString();
}
}

// Positions go on and off the stop list, each committed on its own.
class TestChangeStoplistMenuFlow : public QObject
{
    Q_OBJECT

private slots:
    void togglesEachPosition()
    {
        OrderFlowBench bench;
        seedStopListMenu(bench);
        QSignalSpy tables(&bench.env, &AppEnv::tablesChanged);

        QCOMPARE(bench.run("change_stop_list_menu_flow",
                           {{"menu_ids", QJsonArray{1, 2, 3}}, {"comment", "нет в наличии"}}),
                 QStringList());
        QCOMPARE(stopState(bench, 1), QString("0||0|0"));
        QCOMPARE(stopState(bench, 2), QString("1|нет в наличии|1|7"));
        QCOMPARE(stopState(bench, 3), QString("1|нет в наличии|1|7"));
        QCOMPARE(bench.count("SELECT COUNT(DISTINCT stopped_at) FROM menu WHERE is_stopped = 1"), 1);
        QCOMPARE(bench.journal(), (QStringList{"menu m-1", "menu m-2", "menu m-3"}));
        QVERIFY(bench.journalBody("m-2").contains("stopped_comment"));
        QTRY_COMPARE(tables.count(), 3);
        QCOMPARE(tables.at(0).at(0).value<TableSet>(), TableSet{"menu"});
        // The list model shows the stored rows once they are committed.
        QTRY_VERIFY(bench.env.menuModel.getById(2).is_stopped);
        QVERIFY(!bench.env.menuModel.getById(1).is_stopped);
    }

    void theSameIdTwiceEndsAsItStarted()
    {
        OrderFlowBench bench;
        seedStopListMenu(bench);
        QSignalSpy tables(&bench.env, &AppEnv::tablesChanged);
        QCOMPARE(bench.run("change_stop_list_menu_flow", {{"menu_ids", QJsonArray{2, 2}}}),
                 QStringList());
        QCOMPARE(stopState(bench, 2), QString("0||0|0"));
        QCOMPARE(bench.journal(), (QStringList{"menu m-2", "menu m-2"}));
        QTRY_COMPARE(tables.count(), 2);
    }

    void anUnknownIdIsSkipped()
    {
        OrderFlowBench bench;
        seedStopListMenu(bench);
        LogCapture log;
        QCOMPARE(bench.run("change_stop_list_menu_flow", {{"menu_ids", QJsonArray{99, "x", 2}}}),
                 QStringList());
        QCOMPARE(stopState(bench, 2), QString("1||1|7"));
        QCOMPARE(bench.journal(), QStringList{"menu m-2"});
        QCOMPARE(log.messages("[FLOW][CHANGESTOPLISTMENU] op=toggle status=skipped").size(), 2);
    }

    void nothingToToggle_data()
    {
        QTest::addColumn<QJsonObject>("args");
        QTest::newRow("no menu_ids") << QJsonObject();
        QTest::newRow("menu_ids not a list") << QJsonObject{{"menu_ids", 2}};
        QTest::newRow("empty list") << QJsonObject{{"menu_ids", QJsonArray()}};
    }
    void nothingToToggle()
    {
        QFETCH(QJsonObject, args);
        OrderFlowBench bench;
        seedStopListMenu(bench);
        QSignalSpy tables(&bench.env, &AppEnv::tablesChanged);
        QCOMPARE(bench.run("change_stop_list_menu_flow", args), QStringList());
        QVERIFY(bench.journal().isEmpty());
        QCoreApplication::processEvents();
        QCOMPARE(tables.count(), 0);
    }
};

VX4_REGISTER_TEST(TestChangeStoplistMenuFlow)
#include "tst_changestoplistmenuflow.moc"
