#include "appcore/appenv.h"
#include "flows/flowfactory.h"
#include "flows/flowresult.h"
#include "logcapture.h"
#include "pointdbfixture.h"
#include "probeflow.h"
#include "shared/asyncsqlquery.h"
#include "shared/exceptions.h"
#include "testrunner.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

namespace {
struct Announced {
    TableSet tables;
    bool onGuiThread = false;
    int rowsSeenAtAnnounce = -1;
};

std::unique_ptr<IFlow> probe(AppEnv *env, const QJsonObject &args)
{
    return std::unique_ptr<IFlow>(FlowFactory::create(QStringLiteral("probe_flow"), env, {}, args));
}

// The items another connection sees: only what is committed.
int committedItems(const QString &sourceConnection)
{
    const QString name = QStringLiteral("flowFrameProbe");
    int count = -1;
    {
        QSqlDatabase db = QSqlDatabase::cloneDatabase(sourceConnection, name);
        QSqlQuery query(db);
        if (db.open() && query.exec(QStringLiteral("SELECT count(*) FROM item")) && query.next())
            count = query.value(0).toInt();
    }
    QSqlDatabase::removeDatabase(name);
    return count;
}
}

// The shared run frame: one transaction per body, rollback and the failure
// line on AppException, tables announced only after the commit.
class TestFlowFrame : public QObject
{
    Q_OBJECT

private slots:
    void commitThenAnnounceOnEnvThread()
    {
        PointDbFixture fixture(PointDbFixture::Empty, {ProbeFlow::itemTable()});
        AppEnv env;
        QList<Announced> announced;
        connect(&env, &AppEnv::tablesChanged, this, [&](const TableSet &tables) {
            // Seen through another connection, the rows must already be there.
            announced.append({tables, AsyncSQLQuery::isGuiThread(),
                              fixture.scalar(QStringLiteral("SELECT count(*) FROM item")).toInt()});
        });
        QSemaphore proceed;
        QFuture<QList<QJSValue>> result =
            FlowFrame::run(&env, VX_FLOW_SITE(), "[FLOW][HOLD]", [&](FlowFrame &frame) {
                AsyncSQLQuery::runQuery(QStringLiteral("INSERT INTO item (name) VALUES ('a')"));
                frame.changed(QStringLiteral("item"));
                frame.changed(TableSet({QStringLiteral("order"), QStringLiteral("item")}));
                proceed.acquire();
                return QList<QJSValue>{QJSValue(false)};
            });
        QTest::qWait(100); // the body has marked its tables and is still running
        QCOMPARE(announced.size(), 0);
        proceed.release();
        QVERIFY(awaitFuture(result));
        QCOMPARE(FlowResult(result.result()).values().size(), 1); // the body's own [false]
        QTRY_COMPARE(announced.size(), 1);
        QCOMPARE(announced[0].tables, TableSet({QStringLiteral("item"), QStringLiteral("order")}));
        QVERIFY(announced[0].onGuiThread);
        QCOMPARE(announced[0].rowsSeenAtAnnounce, 1);
    }

    // What a flow changes beyond its rows waits for the commit: its steps run
    // in order once the rows are visible to others, the queued ones on their
    // context's thread before the announcement, all before the result; a
    // rolled-back body runs none.
    void afterCommitStepsFollowTheCommitOnly_data()
    {
        QTest::addColumn<bool>("fail");
        QTest::newRow("committed") << false;
        QTest::newRow("rolled back") << true;
    }
    void afterCommitStepsFollowTheCommitOnly()
    {
        QFETCH(bool, fail);
        PointDbFixture fixture(PointDbFixture::Empty, {ProbeFlow::itemTable()});
        AppEnv env;
        QObject guiContext;
        const QString source = fixture.db().connectionName();
        QStringList poolSteps; // touched only on the pool thread until the result is in
        int rowsSeenByStep = -1;
        bool guiStepRan = false;
        bool guiStepOnGuiThread = false;
        bool guiStepBeforeAnnouncement = false;
        connect(&env, &AppEnv::tablesChanged, this,
                [&](const TableSet &) { guiStepBeforeAnnouncement = guiStepRan; });

        QFuture<QList<QJSValue>> result =
            FlowFrame::run(&env, VX_FLOW_SITE(), "[FLOW][AFTER]", [&](FlowFrame &frame) {
                AsyncSQLQuery::runQuery(QStringLiteral("INSERT INTO item (name) VALUES ('a')"));
                frame.changed(QStringLiteral("item"));
                frame.afterCommit([&] {
                    poolSteps << QStringLiteral("first");
                    rowsSeenByStep = committedItems(source);
                });
                frame.afterCommitOn(&guiContext, [&] {
                    guiStepRan = true;
                    guiStepOnGuiThread = AsyncSQLQuery::isGuiThread();
                });
                frame.afterCommit([&] { poolSteps << QStringLiteral("second"); });
                if (fail)
                    throw TextException(QStringLiteral("Ошибка"), QString());
                return QList<QJSValue>();
            });
        QVERIFY(awaitFuture(result));
        QCOMPARE(FlowResult(result.result()).isFailure(), fail);
        if (fail) {
            QCoreApplication::processEvents();
            QCOMPARE(poolSteps, QStringList());
            QVERIFY(!guiStepRan);
            return;
        }
        QCOMPARE(poolSteps, (QStringList{"first", "second"}));
        QCOMPARE(rowsSeenByStep, 1);
        QTRY_VERIFY(guiStepRan);
        QVERIFY(guiStepOnGuiThread);
        QTRY_VERIFY(guiStepBeforeAnnouncement);
    }

    void appExceptionRollsBackLogsAndAnnouncesNothing_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("line");
        QTest::newRow("refusal")
            << "Невозможно создать!" << "Смена закрыта"
            << "[FLOW][PROBE] status=error msg=\"Невозможно создать!\" desc=\"Смена закрыта\"";
        QTest::newRow("quotes and backslashes escaped")
            << "a \"b\"" << "c\\d\ne"
            << "[FLOW][PROBE] status=error msg=\"a \\\"b\\\"\" desc=\"c\\\\d\\ne\"";
        QTest::newRow("empty description")
            << "Ошибка" << "" << "[FLOW][PROBE] status=error msg=\"Ошибка\" desc=\"\"";
    }
    void appExceptionRollsBackLogsAndAnnouncesNothing()
    {
        QFETCH(QString, message);
        QFETCH(QString, description);
        QFETCH(QString, line);
        PointDbFixture fixture(PointDbFixture::Empty, {ProbeFlow::itemTable()});
        AppEnv env;
        QSignalSpy announced(&env, &AppEnv::tablesChanged);
        LogCapture capture;
        auto flow = probe(&env, {{"fail", true}, {"message", message}, {"description", description}});
        QFuture<QList<QJSValue>> result = flow->run();
        QVERIFY(awaitFuture(result));

        const FlowResult values(result.result());
        QVERIFY(values.isFailure());
        QCOMPARE(values.values().size(), 2);
        QCOMPARE(values.first(), message);
        QCOMPARE(values.second(), description);
        QCOMPARE(fixture.scalar(QStringLiteral("SELECT count(*) FROM item")).toInt(), 0);

        const QList<LogCapture::Line> lines = capture.lines();
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines[0].message, line);
        QCOMPARE(lines[0].file, QByteArray("probeflow.cpp"));
        QCOMPARE(lines[0].function, QByteArray("ProbeFlow::run::<lambda_1>::operator ()"));
        QCOMPARE(lines[0].level, 2);

        QCoreApplication::processEvents(); // a queued announcement would be delivered now
        QCOMPARE(announced.size(), 0);
    }

    void invalidUuidArgumentIsRefusedBeforeAnyWrite()
    {
        PointDbFixture fixture(PointDbFixture::Empty, {ProbeFlow::itemTable()});
        AppEnv env;
        auto flow = probe(&env, {{"uuid", "x'); DROP TABLE item; --"}});
        QFuture<QList<QJSValue>> result = flow->run();
        QVERIFY(awaitFuture(result));
        QCOMPARE(FlowResult(result.result()).first(), QStringLiteral("Неверный идентификатор"));
        QCOMPARE(fixture.scalar(QStringLiteral("SELECT count(*) FROM item")).toInt(), 0);
    }

    // One pool thread, so the second flow gets the first one's connection.
    void otherExceptionFailsFutureAndLeavesNoOpenTransaction()
    {
        PointDbFixture fixture(PointDbFixture::Empty, {ProbeFlow::itemTable()});
        AppEnv env;
        QSignalSpy announced(&env, &AppEnv::tablesChanged);
        QThreadPool *pool = QThreadPool::globalInstance();
        const int threads = pool->maxThreadCount();
        pool->setMaxThreadCount(1);
        auto crash = probe(&env, {{"crash", true}, {"name", "lost"}});
        QFuture<QList<QJSValue>> crashed = crash->run();
        auto next = probe(&env, {{"name", "kept"}});
        QFuture<QList<QJSValue>> ok = next->run();
        const bool finished = awaitFuture(crashed) && awaitFuture(ok);
        pool->setMaxThreadCount(threads);
        QVERIFY(finished);

        bool threw = false;
        try {
            crashed.waitForFinished();
        } catch (...) {
            threw = true;
        }
        QVERIFY(threw);
        QVERIFY(!FlowResult(ok.result()).isFailure());
        QCOMPARE(fixture.scalar(QStringLiteral("SELECT group_concat(name) FROM item")).toString(),
                 QStringLiteral("kept"));
        QTRY_COMPARE(announced.size(), 1);
    }

    // BEGIN IMMEDIATE: a body that reads and then writes waits for another
    // connection's write transaction instead of failing on a stale snapshot.
    void readThenWriteWaitsForConcurrentWriter()
    {
        PointDbFixture fixture(PointDbFixture::Empty, {ProbeFlow::itemTable()});
        AppEnv env;
        QVERIFY(fixture.exec(QStringLiteral("BEGIN IMMEDIATE")));
        QVERIFY(fixture.exec(QStringLiteral("INSERT INTO item (name) VALUES ('sync')")));
        QFuture<QList<QJSValue>> result = FlowFrame::run(
            &env, VX_FLOW_SITE(), "[FLOW][READWRITE]", [](FlowFrame &frame) {
                QSqlQuery count = AsyncSQLQuery::runQuery(QStringLiteral("SELECT count(*) FROM item"));
                count.next();
                AsyncSQLQuery::runQuery(QStringLiteral("INSERT INTO item (name) VALUES (:n)"),
                                        {{QStringLiteral(":n"), QString::number(count.value(0).toInt())}});
                frame.changed(QStringLiteral("item"));
                return QList<QJSValue>();
            });
        QTest::qWait(200); // the flow is now waiting for the write lock
        QVERIFY(!result.isFinished());
        QVERIFY(fixture.exec(QStringLiteral("COMMIT")));
        QVERIFY(awaitFuture(result));
        QVERIFY(!FlowResult(result.result()).isFailure());
        // The flow counted the committed row: it read after the writer finished.
        QCOMPARE(fixture.scalar(QStringLiteral("SELECT group_concat(name) FROM item")).toString(),
                 QStringLiteral("sync,1"));
    }

    void writeLockHeldPastBusyTimeoutFailsWithoutRunningBody()
    {
        PointDbFixture fixture(PointDbFixture::Empty, {ProbeFlow::itemTable()}, 100);
        AppEnv env;
        QSignalSpy announced(&env, &AppEnv::tablesChanged);
        QVERIFY(fixture.exec(QStringLiteral("BEGIN IMMEDIATE")));
        std::atomic<bool> bodyRan{false};
        QFuture<QList<QJSValue>> result =
            FlowFrame::run(&env, VX_FLOW_SITE(), "[FLOW][LOCKED]", [&](FlowFrame &frame) {
                bodyRan = true;
                frame.changed(QStringLiteral("item"));
                return QList<QJSValue>();
            });
        QVERIFY(awaitFuture(result));
        QVERIFY(fixture.exec(QStringLiteral("COMMIT")));
        const FlowResult values(result.result());
        QVERIFY(values.isFailure());
        QVERIFY2(values.second().contains(QStringLiteral("locked")), qPrintable(values.second()));
        QVERIFY(!bodyRan);
        QCoreApplication::processEvents();
        QCOMPARE(announced.size(), 0);
    }
};

VX4_REGISTER_TEST(TestFlowFrame)
#include "tst_flowframe.moc"
