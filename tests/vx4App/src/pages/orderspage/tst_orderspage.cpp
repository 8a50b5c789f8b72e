#include "appcore/appenv.h"
#include "models/orderqueuedb.h"
#include "pages/orderspage/orderspage.h"
#include "testrunner.h"

#include <QAbstractItemModelTester>
#include <QtTest>

namespace {
QStringList uuids(const QAbstractItemModel &model)
{
    QStringList result;
    for (int row = 0; row < model.rowCount(); ++row)
        result << model.index(row, 0).data(SqlOrdersViewModels::UuidRole).toString();
    return result;
}

}

class TestOrdersPage : public QObject
{
    Q_OBJECT
private slots:
    void columnsSplitTheQueueByStatus()
    {
        OrderQueueDb db;
        QVERIFY(db.isReady());
        AppEnv env;
        env.generalShift.set(OrderQueueDb::currentShift());
        OrdersPage page(&env);
        QAbstractItemModelTester ready(page.readyOrdersModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester preparing(page.preparingOrdersModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        page.ordersModel()->update();
        QTRY_COMPARE(uuids(*page.readyOrdersModel()), QStringList({"B"}));
        QCOMPARE(uuids(*page.preparingOrdersModel()), QStringList({"A"})); // "given" K in neither

        // Packaged moves A to the ready column through a data change.
        QSignalSpy readyCount(page.readyOrdersModel(), &FilterOrderModel::countChanged);
        QVERIFY(db.setStatus(QStringLiteral("A"), QStringLiteral("packaged")));
        emit env.tablesChanged({QStringLiteral("order")});
        QTRY_COMPARE(uuids(*page.readyOrdersModel()), QStringList({"B", "A"}));
        QCOMPARE(page.readyOrdersModel()->count(), 2);
        QCOMPARE(readyCount.size(), 1);
        QCOMPARE(page.preparingOrdersModel()->count(), 0);
        QTRY_VERIFY(page.ordersModel()->isIdle());
    }

    // Hidden, changes leave one pending refresh that the next showing runs.
    void hiddenPageRefreshesOnceWhenShown()
    {
        OrderQueueDb db;
        QVERIFY(db.isReady());
        AppEnv env;
        env.generalShift.set(OrderQueueDb::currentShift());
        OrdersPage page(&env);
        page.ordersModel()->update();
        QTRY_COMPARE(page.readyOrdersModel()->count(), 1);
        QTRY_VERIFY(page.ordersModel()->isIdle());

        page.disabled();
        QVERIFY(db.setStatus(QStringLiteral("A"), QStringLiteral("packaged")));
        for (int i = 0; i < 3; ++i)
            emit env.tablesChanged({QStringLiteral("order")});
        TermianlConfig terminal;
        terminal.is_show_progress = true;
        QSignalSpy info(&page, &OrdersPage::infoChanged);
        env.terminalConfig.set(terminal); // refreshes too, also while hidden
        QCOMPARE(info.size(), 1);
        QVERIFY(page.isShowOrdersReadyProgress());
        QTest::qWait(50);
        QCOMPARE(page.readyOrdersModel()->count(), 1);

        QSignalSpy inserted(page.ordersModel(), &QAbstractItemModel::dataChanged);
        page.enabled();
        QTRY_COMPARE(page.readyOrdersModel()->count(), 2);
        QTRY_VERIFY(page.ordersModel()->isIdle());
        QCOMPARE(inserted.size(), 3); // one refresh: one dataChanged per kept row
        page.enabled();
        QTest::qWait(50);
        QCOMPARE(inserted.size(), 3); // nothing was pending
    }

    void logoIsAWebOrBuiltInAddressOnly_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("https") << "https://cdn.example/logo.png" << "https://cdn.example/logo.png";
        QTest::newRow("http") << "http://cdn.example/logo.png" << "http://cdn.example/logo.png";
        QTest::newRow("built-in") << "qrc:/icons/logo/vx-logo-queue.svg" << "qrc:/icons/logo/vx-logo-queue.svg";
        QTest::newRow("local file") << "file:///home/user/.ssh/id_rsa" << "";
        QTest::newRow("bare path") << "/etc/passwd" << "";
        QTest::newRow("script") << "javascript:alert(1)" << "";
        QTest::newRow("empty") << "" << "";
    }
    void logoIsAWebOrBuiltInAddressOnly()
    {
        QFETCH(QString, stored);
        AppEnv env;
        OrdersPage page(&env);
        QSignalSpy info(&page, &OrdersPage::infoChanged);
        CommonConfig common;
        common.logo = stored;
        env.commonConfig.set(common);
        QCOMPARE(info.size(), stored.isEmpty() ? 0 : 1);
        QTEST(page.logo(), "shown");
    }
};

VX4_REGISTER_TEST(TestOrdersPage)
#include "tst_orderspage.moc"
