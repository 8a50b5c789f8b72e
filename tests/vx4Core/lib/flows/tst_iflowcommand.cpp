#include "flows/flowresult.h"
#include "flows/iflowcommand.h"
#include "logcapture.h"
#include "pointdbfixture.h"
#include "probeflow.h"
#include "shared/exceptions.h"
#include "shared/flowhashreader.h"
#include "testrunner.h"

#include <QtTest>

namespace {
// A command whose steps end as told: "ok", "refused" (a failure result) or
// "throws" (an AppException in the future).
class ScriptedCommand : public IFlowCommand
{
public:
    ScriptedCommand(const QJsonObject &args, QString outcome)
        : IFlowCommand(nullptr, {}, args, QStringLiteral("pay_flow"), QStringLiteral("e-1")),
          m_outcome(std::move(outcome))
    {
    }
    QString name() const override { return QStringLiteral("ScriptedCommand"); }
    QFuture<QList<QJSValue>> templateRun() override { return step(QStringLiteral("up")); }
    QFuture<QList<QJSValue>> templateDown() override { return step(QStringLiteral("down")); }

    QStringList steps;

private:
    QFuture<QList<QJSValue>> step(const QString &which)
    {
        steps << which;
        if (m_outcome == QLatin1String("throws"))
            return failedFuture<QList<QJSValue>>(TextException("Сбой", "шаг " + which));
        if (m_outcome == QLatin1String("refused"))
            return QtFuture::makeReadyFuture(QList<QJSValue>(FlowResult::failure("Отказ", which).values()));
        return QtFuture::makeReadyFuture(QList<QJSValue>());
    }
    QString m_outcome;
};

struct JournalRow {
    QString flow, command, entity, args, message, description;
    bool finished = false;
};

QList<JournalRow> commandJournal(const PointDbFixture &fixture)
{
    QList<JournalRow> rows;
    QSqlQuery query(fixture.db());
    query.exec(QStringLiteral("SELECT flow_name, command_name, entity_uuid, flow_args, is_finished, "
                              "error_message, error_description FROM flow_commands_hash ORDER BY id"));
    while (query.next())
        rows.append({query.value(0).toString(), query.value(1).toString(), query.value(2).toString(),
                     query.value(3).toString(), query.value(5).toString(), query.value(6).toString(),
                     query.value(4).toBool()});
    return rows;
}
}

// Commands apply and revert through the journal of unfinished commands.
class TestFlowCommand : public QObject
{
    Q_OBJECT

private slots:
    void finishedStepIsMarkedFinished()
    {
        PointDbFixture fixture(PointDbFixture::Migrated);
        QVERIFY(fixture.isReady());
        ScriptedCommand command({{"receiptUuid", "r-1"}, {"n", 2}}, QStringLiteral("ok"));
        QFuture<QList<QJSValue>> up = command.up();
        QVERIFY(awaitFuture(up));
        QVERIFY(!FlowResult(up.result()).isFailure());
        QFuture<QList<QJSValue>> down = command.down();
        QVERIFY(awaitFuture(down));
        QCOMPARE(command.steps, QStringList({"up", "down"}));

        const QList<JournalRow> rows = commandJournal(fixture);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].flow, QStringLiteral("pay_flow"));
        QCOMPARE(rows[0].command, QStringLiteral("ScriptedCommand"));
        QCOMPARE(rows[0].entity, QStringLiteral("e-1"));
        QCOMPARE(rows[0].args, QStringLiteral(R"({"n":2,"receiptUuid":"r-1"})"));
        QVERIFY(rows[0].finished && rows[1].finished);
        QVERIFY(FlowHashReader::unfinished().result().isEmpty());
    }

    void failedStepStaysUnfinishedWithItsError_data()
    {
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("message");
        QTest::newRow("failure result") << "refused" << "Отказ";
        QTest::newRow("exception in the future") << "throws" << "Сбой";
    }
    void failedStepStaysUnfinishedWithItsError()
    {
        QFETCH(QString, outcome);
        QFETCH(QString, message);
        PointDbFixture fixture(PointDbFixture::Migrated);
        QVERIFY(fixture.isReady());
        ScriptedCommand command({}, outcome);
        LogCapture capture;
        QFuture<QList<QJSValue>> up = command.up();
        QVERIFY(awaitFuture(up));
        const FlowResult result(up.result());
        QVERIFY(result.isFailure());
        QCOMPARE(result.first(), message);

        const QList<FlowCommandHash> unfinished = FlowHashReader::unfinished().result();
        QCOMPARE(unfinished.size(), 1);
        QCOMPARE(unfinished[0].command_name, QStringLiteral("ScriptedCommand"));
        QCOMPARE(unfinished[0].error_message, message);
        QCOMPARE(unfinished[0].error_description, result.second());
        const QStringList lines = capture.messages(QStringLiteral("[FLOW_CMD]"));
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines[0], QStringLiteral("[FLOW_CMD] op=up status=error command=\"ScriptedCommand\" msg=\"%1\" desc=\"%2\"")
                               .arg(message, result.second()));
    }

    void missingJournalFailsTheStepWithoutRunningIt()
    {
        PointDbFixture fixture(PointDbFixture::Empty);
        ScriptedCommand command({}, QStringLiteral("ok"));
        QFuture<QList<QJSValue>> up = command.up();
        QVERIFY(awaitFuture(up));
        QVERIFY(FlowResult(up.result()).isFailure());
        QVERIFY(command.steps.isEmpty());
    }
};

VX4_REGISTER_TEST(TestFlowCommand)
#include "tst_iflowcommand.moc"
