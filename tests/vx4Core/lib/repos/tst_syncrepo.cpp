#include "entities/sync.h"
#include "patience.h"
#include "repos/syncrepo.h"
#include "shared/exceptions.h"
#include "shared/dbconnectionregistry.h"
#include "pointdbfixture.h"
#include "testrunner.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QtConcurrent>
#include <QtTest>

namespace {
Sync row(const QString &uuid, const QJsonObject &body = {{"status", "new"}}, int updatedBy = 7)
{
    Sync sync;
    sync.uuid = uuid;
    sync.entity_uuid = QStringLiteral("entity-") + uuid;
    sync.name = QStringLiteral("order");
    sync.body = body;
    sync.updated_by = updatedBy;
    sync.updated_at = 1700000000;
    return sync;
}

QList<Sync> rows(int count, const QString &prefix = QStringLiteral("r"))
{
    QList<Sync> list;
    for (int i = 0; i < count; ++i)
        list.append(row(prefix + QString::number(i)));
    return list;
}

template<typename T>
bool finishes(QFuture<T> future)
{
    return QTest::qWaitFor([&] { return future.isFinished(); }, kEventPatienceMs);
}

template<typename T>
bool failed(QFuture<T> future)
{
    try {
        future.waitForFinished();
    } catch (const AppException &) {
        return true;
    }
    return false;
}

QList<Sync> readAll(const QString &table)
{
    QSqlQuery query(DbConnectionRegistry::instance()->database());
    query.exec(QStringLiteral("SELECT * FROM %1 ORDER BY id").arg(table));
    QList<Sync> list;
    while (query.next()) {
        Sync sync;
        sync.fromQuery(query);
        list.append(sync);
    }
    return list;
}
}

class TestSyncRepo : public QObject
{
    Q_OBJECT
    std::unique_ptr<PointDbFixture> m_db;

    QVariant scalar(const QString &sql) const { return m_db->scalar(sql); }

private slots:
    void init() { m_db = std::make_unique<PointDbFixture>(PointDbFixture::Started); }
    void cleanup() { m_db.reset(); }

    void rowsReadBackAsWritten_data()
    {
        QTest::addColumn<QString>("table");
        QTest::newRow("change journal") << "sync";
        QTest::newRow("request journal") << "http_sync";
    }

    // Values are bound: quotes anywhere survive, bodies are stored compact,
    // ids follow list order, numbers read back alike in both journals.
    void rowsReadBackAsWritten()
    {
        QFETCH(QString, table);
        QList<Sync> given = {row("a'1", {{"comment", "it's"}, {"qty", 2}}), row("b"), row("c")};
        given[1].name = QStringLiteral("name with ' quote");
        const QFuture<void> written =
            table == "sync" ? SyncRepo::insert(given) : SyncRepo::insertHttpSync(given);
        QVERIFY(finishes(written));
        QVERIFY(!failed(written));

        const QList<Sync> stored = readAll(table);
        QCOMPARE(stored.size(), 3);
        QCOMPARE(stored[0].uuid, QStringLiteral("a'1"));
        QCOMPARE(stored[1].name, QStringLiteral("name with ' quote"));
        QCOMPARE(stored[1].id, stored[0].id + 1);
        QCOMPARE(stored[2].id, stored[1].id + 1);
        QCOMPARE(stored[0].body, given[0].body);
        QCOMPARE(scalar(QStringLiteral("SELECT body FROM %1 ORDER BY id LIMIT 1").arg(table)).toString(),
                 QStringLiteral("{\"comment\":\"it's\",\"qty\":2}"));
        QCOMPARE(scalar(QStringLiteral("SELECT typeof(updated_by) FROM %1 LIMIT 1").arg(table)).toString(),
                 QStringLiteral("integer"));
        QVERIFY(stored[0].isValid());
        QVERIFY(!stored[0].is_sync);
        QCOMPARE(stored[0].updated_by, 7);
        QCOMPARE(stored[0].updated_at, qint64(1700000000));
    }

    void emptyListsFinishAtOnce()
    {
        QVERIFY(SyncRepo::insert({}).isFinished());
        QVERIFY(SyncRepo::insertHttpSync({}).isFinished());
        QVERIFY(SyncRepo::synced({}).isFinished());
        QCOMPARE(SyncRepo::httpSynced({}).result(), 0);
    }

    // Only unsent rows change, and the result counts only those: a uuid
    // given twice, an unknown one, a quote, or a second marking add nothing.
    void markingCountsRowsThatChanged()
    {
        QVERIFY(finishes(SyncRepo::insert({row("a"), row("b"), row("c'd")})));
        QFuture<int> first = SyncRepo::synced({"a", "a", "missing", "c'd"});
        QVERIFY(finishes(first));
        QCOMPARE(first.result(), 2);
        QFuture<int> again = SyncRepo::synced({"a", "b"});
        QVERIFY(finishes(again));
        QCOMPARE(again.result(), 1);
        QCOMPARE(scalar("SELECT COUNT(*) FROM sync WHERE is_sync = 1").toInt(), 3);
    }

    // More values than one statement may bind: split, yet still all or none.
    void largeBatchesAreSplitAndStayAtomic()
    {
        QFuture<void> written = SyncRepo::insert(rows(1000));
        QVERIFY(finishes(written));
        QVERIFY(!failed(written));
        QCOMPARE(scalar("SELECT COUNT(*) FROM sync").toInt(), 1000);

        QStringList uuids;
        for (int i = 0; i < 1000; ++i)
            uuids << QStringLiteral("r%1").arg(i);
        QFuture<int> marked = SyncRepo::synced(uuids);
        QVERIFY(finishes(marked));
        QCOMPARE(marked.result(), 1000);

        QList<Sync> broken = rows(600, QStringLiteral("x"));
        broken[550].uuid = QString(); // NULL in a NOT NULL column, in the fourth chunk
        QFuture<void> failing = SyncRepo::insert(broken);
        QVERIFY(finishes(failing));
        QVERIFY(failed(failing));
        QCOMPARE(scalar("SELECT COUNT(*) FROM sync WHERE uuid LIKE 'x%'").toInt(), 0);
    }

    // Off the GUI thread the statements run at once inside the caller's open
    // transaction, split batches included, so the caller's rollback undoes
    // them. The caller is a thread of its own: a pool task awaited with
    // result() may be run by the waiting GUI thread itself.
    void workerCallsJoinTheCallersTransaction()
    {
        bool atOnce = false;
        std::unique_ptr<QThread> worker(QThread::create([&] {
            QSqlDatabase db = DbConnectionRegistry::instance()->database();
            db.transaction();
            const QFuture<void> small = SyncRepo::insert(rows(3, "s"));
            const QFuture<void> large = SyncRepo::insert(rows(300, "l"));
            const QFuture<int> marked = SyncRepo::synced({"s0", "l0"});
            atOnce = small.isFinished() && large.isFinished() && marked.isFinished()
                && marked.result() == 2;
            db.rollback();
        }));
        worker->start();
        QVERIFY(QTest::qWaitFor([&] { return worker->isFinished(); }, kEventPatienceMs));
        QVERIFY(atOnce);
        QCOMPARE(scalar("SELECT COUNT(*) FROM sync").toInt(), 0);
    }

    // Only the given order's unsent rows go: another order's changes still
    // wait for delivery, and a quote in the uuid is a value, not SQL.
    void deletingOrderRowsKeepsTheRest_data()
    {
        QTest::addColumn<QString>("order");
        QTest::newRow("plain uuid") << QStringLiteral("o-1");
        QTest::newRow("quote in the uuid") << QStringLiteral("o-1' OR '1'='1");
    }
    void deletingOrderRowsKeepsTheRest()
    {
        QFETCH(QString, order);
        // Order `order` with receipt r-1, item i-1 and recipe change c-1;
        // order o-2 with r-2, i-2 and c-2.
        QVERIFY(m_db->exec(QStringLiteral(
            "INSERT INTO receipt (uuid, order_uuid, shift_uuid, created_at, updated_at) VALUES "
            "('r-1', '%1', '', 1, 1), ('r-2', 'o-2', '', 1, 1)").arg(QString(order).replace("'", "''"))));
        QVERIFY(m_db->exec("INSERT INTO receipt_item (uuid, receipt_uuid, created_at, updated_at) "
                           "VALUES ('i-1', 'r-1', 1, 1), ('i-2', 'r-2', 1, 1)"));
        QVERIFY(m_db->exec("INSERT INTO receipt_item_recipe_change (uuid, receipt_item_uuid) "
                           "VALUES ('c-1', 'i-1'), ('c-2', 'i-2')"));

        const auto journalled = [](const QString &uuid, const QString &table,
                                   const QString &entity, bool delivered = false) {
            Sync sync = row(uuid);
            sync.name = table;
            sync.entity_uuid = entity;
            sync.is_sync = delivered;
            return sync;
        };
        const QList<Sync> given{
            journalled("order", "order", order),
            journalled("receipt", "receipt", "r-1"),
            journalled("item", "receipt_item", "i-1"),
            journalled("change", "receipt_item_recipe_change", "c-1"),
            journalled("delivered", "receipt", "r-1", true),
            journalled("shift", "shift", order),
            journalled("other order", "order", "o-2"),
            journalled("other receipt", "receipt", "r-2"),
            journalled("other item", "receipt_item", "i-2"),
            journalled("other change", "receipt_item_recipe_change", "c-2"),
        };
        QVERIFY(finishes(SyncRepo::insert(given)));
        QVERIFY(finishes(SyncRepo::insertHttpSync({journalled("request", "order", order)})));

        QFuture<void> deleted = SyncRepo::deleteOrderWithContentSyncs(order);
        QVERIFY(finishes(deleted));
        QVERIFY(!failed(deleted));
        QStringList left;
        for (const Sync &sync : readAll("sync"))
            left << sync.uuid;
        QCOMPARE(left, QStringList({"delivered", "shift", "other order", "other receipt",
                                    "other item", "other change"}));
        QCOMPARE(readAll("http_sync").size(), 1);
    }

    void rowsOfTheOlderLayoutReadAsZero()
    {
        QVERIFY(m_db->exec("INSERT INTO sync (uuid, entity_uuid, name, body, is_sync) "
                           "VALUES ('u', 'e', 'order', 'not json', 1)"));
        const Sync sync = readAll("sync").value(0);
        QCOMPARE(sync.updated_by, 0);
        QCOMPARE(sync.updated_at, qint64(0));
        QVERIFY(sync.body.isEmpty());
        QVERIFY(sync.is_sync);
        QVERIFY(!Sync().isValid());
    }
};

VX4_REGISTER_TEST(TestSyncRepo)
#include "tst_syncrepo.moc"
