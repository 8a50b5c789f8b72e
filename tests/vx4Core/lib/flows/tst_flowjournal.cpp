#include "appcore/appenv.h"
#include "flows/flowframe.h"
#include "flows/flowresult.h"
#include "models/syncmodel.h"
#include "pointdbfixture.h"
#include "probeflow.h"
#include "shared/exceptions.h"
#include "testrunner.h"

#include <QtTest>

namespace {
QList<Sync> journalRows(int count, const QString &prefix)
{
    QList<Sync> rows;
    for (int i = 0; i < count; ++i) {
        Sync row;
        row.uuid = prefix + QString::number(i);
        row.entity_uuid = QStringLiteral("entity-") + row.uuid;
        row.name = QStringLiteral("order");
        row.body = {{"status", "new"}};
        rows.append(row);
    }
    return rows;
}
}

// Journal writes made in a flow's body belong to the flow's transaction:
// they run at once on the flow's connection, a rollback takes them back and
// a commit keeps them, also when a batch is split into several statements.
class TestFlowJournal : public QObject
{
    Q_OBJECT

private slots:
    void journalWritesFollowTheFlow_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("fail");
        // 300 rows carry 2100 values: more than one statement may bind.
        QTest::newRow("small batch, committed") << 3 << false;
        QTest::newRow("small batch, rolled back") << 3 << true;
        QTest::newRow("split batch, committed") << 300 << false;
        QTest::newRow("split batch, rolled back") << 300 << true;
    }
    void journalWritesFollowTheFlow()
    {
        QFETCH(int, rows);
        QFETCH(bool, fail);
        PointDbFixture fixture(PointDbFixture::Migrated);
        QVERIFY(fixture.isReady());
        // Delivered-marking is journal work too: 1000 uuids need two statements.
        QVERIFY(fixture.exec("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n "
                             "WHERE i < 999) INSERT INTO sync (uuid, entity_uuid, name, body, "
                             "is_sync) SELECT 'pending' || i, 'e', 'order', '{}', 0 FROM n"));
        QStringList pending;
        for (int i = 0; i < 1000; ++i)
            pending << QStringLiteral("pending%1").arg(i);

        AppEnv env;
        SyncModel *journal = env.syncModel.get();
        bool ranAtOnce = false;
        QFuture<QList<QJSValue>> result = FlowFrame::run(
            &env, VX_FLOW_SITE(), "[FLOW][JOURNAL]", [&](FlowFrame &) {
                const QFuture<void> written = journal->insert(journalRows(rows, "new"));
                const QFuture<void> marked = journal->synced(pending);
                ranAtOnce = written.isFinished() && marked.isFinished();
                if (fail)
                    throw TextException(QStringLiteral("Ошибка"), QString());
                return QList<QJSValue>();
            });
        QVERIFY(awaitFuture(result));
        QCOMPARE(FlowResult(result.result()).isFailure(), fail);
        QVERIFY(ranAtOnce);

        QCOMPARE(fixture.scalar("SELECT COUNT(*) FROM sync WHERE uuid LIKE 'new%'").toInt(),
                 fail ? 0 : rows);
        QCOMPARE(fixture.scalar("SELECT COUNT(*) FROM sync WHERE is_sync = 1").toInt(),
                 fail ? 0 : 1000);
        // The journal is usable afterwards: the savepoint was released, and
        // no transaction was left open on the flow's connection.
        QFuture<QList<QJSValue>> next = FlowFrame::run(
            &env, VX_FLOW_SITE(), "[FLOW][JOURNAL]", [&](FlowFrame &) {
                journal->insert(journalRows(1, "after")).waitForFinished();
                return QList<QJSValue>();
            });
        QVERIFY(awaitFuture(next));
        QVERIFY(!FlowResult(next.result()).isFailure());
        QCOMPARE(fixture.scalar("SELECT COUNT(*) FROM sync WHERE uuid = 'after0'").toInt(), 1);
    }
};

VX4_REGISTER_TEST(TestFlowJournal)
#include "tst_flowjournal.moc"
