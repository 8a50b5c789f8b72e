#include "appcore/appenv.h"
#include "entities/order.h"
#include "entities/shift.h"
#include "entities/tap.h"
#include "logcapture.h"
#include "models/syncmodel.h"
#include "repos/syncrepo.h"
#include "shared/exceptions.h"
#include "shared/dbconnectionregistry.h"
#include "patience.h"
#include "pointdbfixture.h"
#include "testrunner.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QtConcurrent>
#include <QtTest>

namespace {
template<typename T>
bool finishes(QFuture<T> future)
{
    return QTest::qWaitFor([&] { return future.isFinished(); }, kEventPatienceMs);
}

Sync journalRow(const QString &uuid, bool delivered = false, const QString &entity = "doc")
{
    Sync sync;
    sync.uuid = uuid;
    sync.entity_uuid = entity;
    sync.name = QStringLiteral("warehouse_invoice");
    sync.body = {{"type_operation", "post"}};
    sync.is_sync = delivered;
    return sync;
}
}

class TestSyncModel : public QObject
{
    Q_OBJECT
    std::unique_ptr<PointDbFixture> m_db;
    std::unique_ptr<EnvVariable<User>> m_user;
    std::unique_ptr<SyncModel> m_model;
    std::unique_ptr<QAbstractItemModelTester> m_tester;

    int scalar(const QString &sql) const { return m_db->scalar(sql).toInt(); }
    bool exec(const QString &sql) const { return m_db->exec(sql); }

private slots:
    void init()
    {
        m_db = std::make_unique<PointDbFixture>(PointDbFixture::Started);
        User user;
        user.id = 42;
        m_user = std::make_unique<EnvVariable<User>>(user);
        m_model = std::make_unique<SyncModel>(m_user.get());
        m_tester = std::make_unique<QAbstractItemModelTester>(m_model.get());
    }

    void cleanup()
    {
        m_tester.reset();
        m_model.reset();
        m_db.reset();
    }

    // A flow's change: only the properties it set, the signed-in user, one
    // announcement; a second change of the same order is a second row.
    void entityChangesAreJournalledAndAnnounced()
    {
        QSignalSpy inserted(m_model.get(), &SyncModel::inserted);
        Order order;
        order.uuid = QStringLiteral("order-1");
        order.number = QStringLiteral("17");
        order.set_status(QStringLiteral("packaged"));
        QVERIFY(finishes(m_model->insert(order)));
        QVERIFY(finishes(m_model->insert(order)));

        QTRY_COMPARE(m_model->rowCount(), 2);
        QCOMPARE(inserted.count(), 2);
        const Sync first = inserted.at(0).at(0).value<QList<Sync>>().value(0);
        const Sync second = inserted.at(1).at(0).value<QList<Sync>>().value(0);
        QCOMPARE(first.name, QStringLiteral("order"));
        QCOMPARE(first.entity_uuid, QStringLiteral("order-1"));
        QCOMPARE(first.updated_by, 42);
        QVERIFY(first.body.contains("status"));
        QVERIFY(!first.body.contains("number"));
        QVERIFY(first.uuid != second.uuid);
        QVERIFY(!first.uuid.contains('{'));
        QCOMPARE(scalar("SELECT COUNT(*) FROM sync WHERE entity_uuid = 'order-1'"), 2);
    }

    void entityListsAreOneWrite_data()
    {
        QTest::addColumn<int>("entities");
        QTest::newRow("three shifts") << 3;
        QTest::newRow("an empty list still announces") << 0;
    }

    void entityListsAreOneWrite()
    {
        QFETCH(int, entities);
        QSignalSpy inserted(m_model.get(), &SyncModel::inserted);
        QList<Shift> shifts;
        for (int i = 0; i < entities; ++i) {
            Shift shift;
            shift.uuid = QStringLiteral("shift-%1").arg(i);
            shift.set_number(i);
            shifts << shift;
        }
        QVERIFY(finishes(m_model->insert(shifts)));
        QCOMPARE(inserted.count(), 1);
        const QList<Sync> rows = inserted.at(0).at(0).value<QList<Sync>>();
        QCOMPARE(rows.size(), entities);
        if (entities > 0)
            QCOMPARE(rows.last().name, QStringLiteral("shift"));
        QTRY_COMPARE(m_model->rowCount(), entities);
        QCOMPARE(scalar("SELECT COUNT(*) FROM sync"), entities);
    }

    void wholeEntityWriteMayBeSilent()
    {
        QSignalSpy inserted(m_model.get(), &SyncModel::inserted);
        Tap tap;
        tap.id = QStringLiteral("5");
        tap.uuid = QStringLiteral("tap-5");
        tap.name = QStringLiteral("IPA");
        QVERIFY(finishes(m_model->insert(&tap, true)));
        QCOMPARE(inserted.count(), 0);
        QVERIFY(finishes(m_model->insert(&tap, false)));
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(inserted.at(0).at(0).value<QList<Sync>>().value(0).body, tap.toJson());
        QTRY_COMPARE(m_model->rowCount(), 2);
    }

    // The count falls only by the rows that really were pending.
    void markingLowersTheCountByChangedRows()
    {
        QVERIFY(finishes(m_model->insert({journalRow("a"), journalRow("b'c")})));
        QVERIFY(finishes(m_model->insertHttpSyncs({journalRow("h")})));
        QTRY_COMPARE(m_model->rowCount(), 3);

        QVERIFY(finishes(m_model->synced({"a", "missing"})));
        QTRY_COMPARE(m_model->rowCount(), 2);
        QVERIFY(finishes(m_model->synced({"a", "b'c"})));
        QVERIFY(finishes(m_model->httpSynced({"h", "h"})));
        QTRY_COMPARE(m_model->rowCount(), 0);
        QVERIFY(finishes(m_model->synced({"a", "b'c"})));
        QTest::qWait(50);
        QCOMPARE(m_model->rowCount(), 0);
    }

    void countingReadsBothJournals()
    {
        QVERIFY(finishes(SyncRepo::insert({journalRow("a"), journalRow("b", true)})));
        QVERIFY(finishes(SyncRepo::insertHttpSync({journalRow("h")})));
        QVERIFY(finishes(m_model->update(QStringLiteral("ignored"))));
        QTRY_COMPARE(m_model->rowCount(), 2);
    }

    void readersReturnOldestUnsentFirst_data()
    {
        QTest::addColumn<int>("limit");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("limit") << 2 << QStringList({"a", "c"});
        QTest::newRow("zero") << 0 << QStringList();
        QTest::newRow("negative is all") << -1 << QStringList({"a", "c", "d"});
    }

    void readersReturnOldestUnsentFirst()
    {
        QFETCH(int, limit);
        QFETCH(QStringList, expected);
        QVERIFY(finishes(SyncRepo::insert(
            {journalRow("a"), journalRow("b", true), journalRow("c"), journalRow("d")})));
        QVERIFY(exec("UPDATE sync SET body = '[1]' WHERE uuid = 'c'"));
        QFuture<QList<Sync>> read = m_model->unsyncEnities(limit);
        QVERIFY(finishes(read));
        QStringList uuids;
        for (const Sync &sync : read.result()) {
            uuids << sync.uuid;
            QVERIFY(sync.id > 0);
            QVERIFY(!sync.is_sync);
        }
        QCOMPARE(uuids, expected);
        if (limit != 0)
            QVERIFY(read.result().at(1).body.isEmpty());
    }

    // Keeps the newest 5000 delivered rows and every pending one.
    void pruningDropsOnlyOldDeliveredRows()
    {
        QList<Sync> rows;
        for (int i = 0; i < 5003; ++i)
            rows << journalRow(QStringLiteral("d%1").arg(i), true);
        for (int i = 0; i < 10; ++i)
            rows << journalRow(QStringLiteral("p%1").arg(i));
        QVERIFY(finishes(SyncRepo::insert(rows)));
        QVERIFY(finishes(SyncRepo::insertHttpSync({journalRow("h1", true), journalRow("h2")})));

        QVERIFY(finishes(m_model->removeOldEntity(30)));
        QCOMPARE(scalar("SELECT COUNT(*) FROM sync"), 5010);
        QCOMPARE(scalar("SELECT COUNT(*) FROM sync WHERE uuid IN ('d0', 'd1', 'd2')"), 0);
        QCOMPARE(scalar("SELECT COUNT(*) FROM http_sync"), 1);
    }

    void removingADocumentsRequestsDropsThemAll()
    {
        QVERIFY(finishes(m_model->insertHttpSyncs(
            {journalRow("x", false, "doc'1"), journalRow("y", true, "doc'1"), journalRow("z")})));
        QVERIFY(finishes(m_model->removeHttpEntity(QStringLiteral("doc'1"))));
        QCOMPARE(scalar("SELECT COUNT(*) FROM http_sync"), 1);
    }

    void disabledModelDoesNothing()
    {
        QVERIFY(finishes(SyncRepo::insert({journalRow("a"), journalRow("b", true)})));
        QSignalSpy inserted(m_model.get(), &SyncModel::inserted);
        QSignalSpy resets(m_model.get(), &QAbstractItemModel::modelReset);
        m_model->setDisabled(true);

        Order order;
        order.uuid = QStringLiteral("o");
        QVERIFY(m_model->insert(order).isFinished());
        QVERIFY(m_model->insert({journalRow("c")}).isFinished());
        QVERIFY(m_model->synced({"a"}).isFinished());
        QVERIFY(m_model->update().isFinished());
        QVERIFY(m_model->removeOldEntity().isFinished());
        const QFuture<QList<Sync>> read = m_model->unsyncEnities(500);
        QVERIFY(read.isFinished());
        QVERIFY(read.result().isEmpty());

        QTest::qWait(50);
        QCOMPARE(inserted.count(), 0);
        QCOMPARE(resets.count(), 0);
        QCOMPARE(scalar("SELECT COUNT(*) FROM sync"), 2);
        QCOMPARE(scalar("SELECT COUNT(*) FROM sync WHERE is_sync = 0"), 1);
    }

    // A failed write is logged once and swallowed; a failed mark is logged
    // once and passed on, since its rows stay unsent; the readers pass
    // theirs on.
    void failuresAreLoggedOrPassedOn()
    {
        QVERIFY(finishes(m_model->insertHttpSyncs({journalRow("h")})));
        QTRY_COMPARE(m_model->rowCount(), 1);
        QVERIFY(exec("CREATE TRIGGER refuse_mark BEFORE UPDATE ON http_sync "
                     "BEGIN SELECT RAISE(ABORT, 'marks refused'); END"));
        QVERIFY(exec("DROP TABLE sync"));
        LogCapture log;
        QSignalSpy inserted(m_model.get(), &SyncModel::inserted);
        Order order;
        order.uuid = QStringLiteral("o");
        QFuture<void> write = m_model->insert(order);
        QVERIFY(finishes(write));
        write.waitForFinished(); // no exception
        QCOMPARE(log.messages("[MODEL][SYNC] op=save status=error msg=").size(), 1);
        QCOMPARE(inserted.count(), 0);

        QFuture<QList<Sync>> read = m_model->unsyncEnities(10);
        QVERIFY(finishes(read));
        QVERIFY_THROWS_EXCEPTION(DBException, read.waitForFinished());

        for (QFuture<void> mark : {m_model->synced({"a"}), m_model->httpSynced({"h"})}) {
            QVERIFY(finishes(mark));
            QVERIFY_THROWS_EXCEPTION(DBException, mark.waitForFinished());
        }
        QCOMPARE(log.messages("[MODEL][SYNC] op=sync status=error msg=").size(), 2);
        QCOMPARE(scalar("SELECT COUNT(*) FROM http_sync WHERE is_sync = 0"), 1);
        QTest::qWait(20);
        QCOMPARE(m_model->rowCount(), 1);
    }
};

VX4_REGISTER_TEST(TestSyncModel)
#include "tst_syncmodel.moc"
