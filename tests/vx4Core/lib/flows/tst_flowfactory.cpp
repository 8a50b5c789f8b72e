#include "appcore/appenv.h"
#include "appcore/appservices.h"
#include "flows/flowcommandsfactory.h"
#include "flows/flowfactory.h"
#include "flows/flowresult.h"
#include "flows/iflowcommand.h"
#include "flows/unknownflow.h"
#include "flows/unknownflowcommand.h"
#include "logcapture.h"
#include "pointdbfixture.h"
#include "probeflow.h"
#include "testrunner.h"

#include <QtTest>

// Flows and commands created by key through their registries.
class TestFlowFactory : public QObject
{
    Q_OBJECT
    AppServices m_services;

private slots:
    void unknownKeyWarnsAndYieldsUnknownAction_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("empty key") << "";
        QTest::newRow("other letter case") << "PROBE_FLOW";
        QTest::newRow("trailing blank") << "probe_flow ";
        QTest::newRow("command type is no flow key") << "PromotionReplenishmentCommand";
        QTest::newRow("quote in key") << "a\"b";
    }
    void unknownKeyWarnsAndYieldsUnknownAction()
    {
        QFETCH(QString, key);
        PointDbFixture fixture({}); // UnknownFlow must not need one
        AppEnv env;
        LogCapture capture;
        std::unique_ptr<IFlow> flow(FlowFactory::create(key, &env, m_services, {}));
        QVERIFY(dynamic_cast<UnknownFlow *>(flow.get()));

        const QList<LogCapture::Line> lines = capture.lines();
        QCOMPARE(lines.size(), 1);
        QString quoted;
        QDebug(&quoted) << key;
        QCOMPARE(lines[0].message,
                 "[FLOW][FACTORY] status=error reason=unknown-flow-type name=" + quoted.trimmed());
        QCOMPARE(lines[0].function, QByteArray("FlowFactory::create"));
        QCOMPARE(lines[0].level, 2);

        QFuture<QList<QJSValue>> result = flow->run();
        QVERIFY(result.isFinished());
        const FlowResult values(result.result());
        QCOMPARE(values.values().size(), 1);
        QCOMPARE(values.first(), QStringLiteral("Неизвестное действие"));
        QVERIFY(values.isFailure());
    }

    void registeredFlowIsCreatedByKeyAndRunsOnThePool()
    {
        PointDbFixture fixture({ProbeFlow::itemTable()});
        AppEnv env;
        LogCapture capture;
        std::unique_ptr<IFlow> flow(FlowFactory::create(
            QStringLiteral("probe_flow"), &env, m_services, {{"name", "first"}}));
        QVERIFY(dynamic_cast<ProbeFlow *>(flow.get()));
        QCOMPARE(flow->name(), QStringLiteral("probe_flow"));
        QVERIFY(capture.messages(QStringLiteral("[FLOW][FACTORY]")).isEmpty());

        QFuture<QList<QJSValue>> result = flow->run();
        QVERIFY(awaitFuture(result));
        QVERIFY(!FlowResult(result.result()).isFailure());
        QSqlQuery row(fixture.db());
        QVERIFY(row.exec(QStringLiteral("SELECT name, on_gui, conn FROM item")) && row.next());
        QCOMPARE(row.value(0).toString(), QStringLiteral("first"));
        QCOMPARE(row.value(1).toInt(), 0);
        QVERIFY(row.value(2).toString() != QLatin1String(QSqlDatabase::defaultConnection));
    }

    // The command registrar lives only in the core library.
    void libraryRegistrarIsFoundFromTheTestProgram()
    {
        QVERIFY(FlowCommandsFactory::registry().value(QStringLiteral("PromotionReplenishmentCommand")));
        LogCapture capture;
        const QJsonObject args{{"receiptUuid", "r"}, {"orderUuid", "o"}, {"clientUuid", "c"}};
        std::unique_ptr<IFlowCommand> command(FlowCommandsFactory::create(
            QStringLiteral("PromotionReplenishmentCommand"), nullptr, m_services, args,
            QStringLiteral("pay_flow"), QStringLiteral("e1")));
        QVERIFY(!dynamic_cast<UnknownFlowCommand *>(command.get()));
        QCOMPARE(command->name(), QStringLiteral("PromotionReplenishmentCommand"));
        QCOMPARE(command->flowName(), QStringLiteral("pay_flow"));
        QCOMPARE(command->entityUuid(), QStringLiteral("e1"));
        QVERIFY(capture.lines().isEmpty());
    }

    void unknownCommandTypeWarnsAndYieldsDoNothingCommand()
    {
        LogCapture capture;
        std::unique_ptr<IFlowCommand> command(FlowCommandsFactory::create(
            QStringLiteral("create_order"), nullptr, m_services, {{"a", 1}}, QStringLiteral("pay"),
            QStringLiteral("u1")));
        QVERIFY(dynamic_cast<UnknownFlowCommand *>(command.get()));
        QCOMPARE(command->name(), QStringLiteral("UnknowFlowCommand"));
        const QList<LogCapture::Line> lines = capture.lines();
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines[0].message,
                 QStringLiteral("unknown command type \"create_order\" QJsonObject({\"a\":1}) \"pay\" \"u1\""));
        QCOMPARE(lines[0].function, QByteArray("FlowCommandsFactory::create"));
        QCOMPARE(lines[0].level, 2);
        QVERIFY(command->templateRun().isFinished());
        QVERIFY(command->templateRun().result().isEmpty());
        QVERIFY(command->templateDown().result().isEmpty());
    }
};

VX4_REGISTER_TEST(TestFlowFactory)
#include "tst_flowfactory.moc"
