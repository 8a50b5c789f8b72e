#include "pages/orderspage/models/filterordermodel.h"
#include "shared/abstractviewmodel.h"
#include "testrunner.h"

#include <QAbstractItemModelTester>
#include <QPromise>
#include <QtTest>

namespace {
struct Row {
    QString uuid;
    QString status;
};

QList<Row> rowsOf(const QString &uuids)
{
    QList<Row> rows;
    for (const QChar c : uuids)
        rows.append({QString(c), QString()});
    return rows;
}

// A model whose refreshes the test finishes by hand.
class ManualModel : public AbstractViewModel<Row>
{
public:
    using AbstractViewModel::AbstractViewModel;
    using AbstractViewModel::merge;
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == FilterOrderModel::StatusRole)
            return m_rows.at(index.row()).status;
        return role == Qt::DisplayRole ? QVariant(m_rows.at(index.row()).uuid) : QVariant();
    }
    void setStatus(int row, const QString &status)
    {
        m_rows[row].status = status;
        Q_EMIT dataChanged(index(row), index(row));
    }
    int started = 0;
    QList<std::shared_ptr<QPromise<void>>> inFlight;
    QList<Row> next;
    bool requestWhileStarting = false;

    void finishOldest()
    {
        auto promise = inFlight.takeFirst();
        merge(next);
        promise->finish();
    }

protected:
    VoidFuture templateUpdate() override
    {
        ++started;
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        inFlight.append(promise);
        if (requestWhileStarting)
            update(); // counts as a request during a refresh in flight
        return promise->future();
    }
};

QString order(const ManualModel &model)
{
    QString text;
    for (const Row &row : model.rows())
        text += row.uuid;
    return text;
}
}

class TestViewModels : public QObject
{
    Q_OBJECT
private slots:
    void mergeProducesMinimalSteps_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<int>("removed");
        QTest::addColumn<int>("inserted");
        QTest::addColumn<int>("moved");
        QTest::addColumn<int>("changed");
        QTest::newRow("into an empty model") << "" << "XYZ" << 0 << 3 << 0 << 0;
        QTest::newRow("unchanged list") << "XYZ" << "XYZ" << 0 << 0 << 0 << 3;
        QTest::newRow("everything removed") << "XYZ" << "" << 3 << 0 << 0 << 0;
        QTest::newRow("last to first is one move") << "XYZ" << "ZXY" << 0 << 0 << 1 << 3;
        QTest::newRow("rotation left is two moves") << "XYZ" << "YZX" << 0 << 0 << 2 << 3;
        QTest::newRow("insertion in the middle") << "XZ" << "XYZ" << 0 << 1 << 0 << 2;
        QTest::newRow("one out, one in") << "XY" << "YW" << 1 << 1 << 0 << 1;
    }
    void mergeProducesMinimalSteps()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        ManualModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.merge(rowsOf(from));
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        model.merge(rowsOf(to));
        QCOMPARE(order(model), to);
        QTEST(int(removed.size()), "removed");
        QTEST(int(inserted.size()), "inserted");
        QTEST(int(moved.size()), "moved");
        QTEST(int(changed.size()), "changed");
        QCOMPARE(reset.size(), 0);
        for (int i = 1; i < removed.size(); ++i) // removals go from the highest index down
            QVERIFY(removed[i][1].toInt() < removed[i - 1][1].toInt());
    }

    void requestsFoldIntoOnePendingRefresh()
    {
        ManualModel model;
        model.update();
        model.update();
        model.update();
        QCOMPARE(model.started, 0); // inactive: only remembered
        model.setActive(true);
        QCOMPARE(model.started, 1);
        model.update();
        model.update(); // two requests during the refresh in flight
        model.finishOldest();
        QTRY_COMPARE(model.started, 2); // exactly one follow-up
        model.finishOldest();
        QTest::qWait(20);
        QCOMPARE(model.started, 2);
    }

    void requestWhileStartingWaitsItsTurn()
    {
        ManualModel model;
        model.requestWhileStarting = true;
        model.setActive(true);
        model.update();
        QCOMPARE(model.started, 1);
        QCOMPARE(model.inFlight.size(), 1);
        model.requestWhileStarting = false;
        model.finishOldest();
        QTRY_COMPARE(model.started, 2);
    }

    void deactivationKeepsRowsOfRefreshInFlight()
    {
        ManualModel model;
        model.setActive(true);
        model.update();
        QCOMPARE(model.started, 1);
        model.update(); // pending
        model.setActive(false);
        model.next = rowsOf(QStringLiteral("AB"));
        model.finishOldest();
        QTest::qWait(20);
        QCOMPARE(order(model), QStringLiteral("AB"));
        QCOMPARE(model.started, 1); // the pending refresh waits for activation
        model.setActive(true);
        QCOMPARE(model.started, 2);
    }

    void proxiesSplitByStatus()
    {
        ManualModel source;
        source.merge(rowsOf(QStringLiteral("ABC")));
        FilterOrderModel all(&source);
        FilterOrderModel ready(&source);
        FilterOrderModel preparing(&source);
        ready.filterByReadyOrders();
        preparing.filterByPreparingOrders();
        QAbstractItemModelTester readyTester(&ready, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(all.count(), 3);
        QCOMPARE(ready.count(), 0);
        QCOMPARE(preparing.count(), 3);

        QSignalSpy readyCount(&ready, &FilterOrderModel::countChanged);
        source.setStatus(0, QStringLiteral("packaged"));
        QCOMPARE(ready.count(), 1);
        QCOMPARE(readyCount.size(), 1);
        QCOMPARE(preparing.count(), 2);

        source.setStatus(0, QStringLiteral("given"));
        QCOMPARE(ready.count(), 0);
        QCOMPARE(readyCount.size(), 2);
        QCOMPARE(preparing.count(), 2);

        source.setStatus(1, QStringLiteral("Packaged")); // case matters
        QCOMPARE(ready.count(), 0);
        QCOMPARE(preparing.count(), 2);
    }
};

VX4_REGISTER_TEST(TestViewModels)
#include "tst_viewmodels.moc"
