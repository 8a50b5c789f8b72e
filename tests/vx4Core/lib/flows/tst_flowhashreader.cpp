#include "logcapture.h"
#include "pointdbfixture.h"
#include "shared/flowhashreader.h"
#include "testrunner.h"

#include <QtTest>

// The reader of commands that never finished.
class TestFlowHashReader : public QObject
{
    Q_OBJECT

private slots:
    void readsUnfinishedRowsOldestFirst()
    {
        PointDbFixture fixture(PointDbFixture::Migrated);
        QVERIFY(fixture.isReady());
        QVERIFY(fixture.exec(QStringLiteral(
            "INSERT INTO flow_commands_hash (flow_name, command_name, entity_uuid, flow_args, "
            "is_finished, error_message, error_description) VALUES "
            "('pay', 'A', 'u1', '{}', 1, NULL, NULL), "
            "('pay', 'B', 'u2', '{\"x\":1}', 0, 'Ошибка', 'подробно'), "
            "('pay', 'C', 'u3', '{}', NULL, NULL, NULL)")));
        QVERIFY(fixture.exec(QStringLiteral(
            "INSERT INTO flow_commands_hash (flow_name, command_name, entity_uuid, flow_args) "
            "VALUES ('refund', 'D', 'u4', '{}')")));

        const QList<FlowCommandHash> rows = FlowHashReader::unfinished().result();
        QStringList names;
        for (const FlowCommandHash &row : rows)
            names << row.command_name;
        QCOMPARE(names, QStringList({"B", "C", "D"}));
        QCOMPARE(rows[0].flow_args, QStringLiteral("{\"x\":1}"));
        QCOMPARE(rows[0].error_message, QStringLiteral("Ошибка"));
        QCOMPARE(rows[0].error_description, QStringLiteral("подробно"));
        QCOMPARE(rows[2].flow_name, QStringLiteral("refund"));
        QVERIFY(rows[0].id < rows[1].id);
    }

    void failedReadLogsTheTwoTextsAndYieldsNothing()
    {
        PointDbFixture fixture(PointDbFixture::Empty); // no journal table
        LogCapture capture;
        const QList<FlowCommandHash> rows = FlowHashReader::unfinished().result();
        QVERIFY(rows.isEmpty());
        const QList<LogCapture::Line> lines = capture.lines();
        const auto reader = std::find_if(lines.begin(), lines.end(), [](const LogCapture::Line &l) {
            return l.function.startsWith("FlowHashReader::unfinished");
        });
        QVERIFY(reader != lines.end());
        QCOMPARE(reader->level, 2);
        QVERIFY2(reader->message.startsWith(QStringLiteral("\"Синтаксическая ошибка SQL\" \"")),
                 qPrintable(reader->message));
        QVERIFY(reader->message.contains(QStringLiteral("no such table")));
    }
};

VX4_REGISTER_TEST(TestFlowHashReader)
#include "tst_flowhashreader.moc"
