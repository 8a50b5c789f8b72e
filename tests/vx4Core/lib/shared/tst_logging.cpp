#include "logcapture.h"
#include "shared/logging.h"
#include "testrunner.h"

#include <QtTest>

namespace {
QStringList g_qtLines;

void recordQtMessage(QtMsgType, const QMessageLogContext &, const QString &text)
{
    g_qtLines << text;
}

struct Widget {
    static QByteArray functionOfMethod() { return logging::normaliseFunction(Q_FUNC_INFO); }
    QByteArray functionOfLambda() const
    {
        auto inner = [] { return logging::normaliseFunction(Q_FUNC_INFO); };
        return inner();
    }
};
}

class TestLogging : public QObject
{
    Q_OBJECT
private slots:
    void handlerReceivesCallUnchanged()
    {
        LogCapture capture;
        logMessage(QStringLiteral("x"), "file.cpp", "A::b", 42, 7);
        const auto lines = capture.lines();
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines[0].message, QStringLiteral("x"));
        QCOMPARE(lines[0].file, QByteArray("file.cpp"));
        QCOMPARE(lines[0].function, QByteArray("A::b"));
        QCOMPARE(lines[0].line, 42);
        QCOMPARE(lines[0].level, 7); // not clamped
    }

    void fallbackQuotesMessageAndDropsUnknownLevels()
    {
        g_qtLines.clear();
        const QtMessageHandler previous = qInstallMessageHandler(recordQtMessage);
        logMessage(QStringLiteral("[LOGS] op=sent msg=\"a b\""), "log.cpp", "LogService::update", 9, 2);
        logMessage(QStringLiteral("ignored"), "log.cpp", "f", 1, 5);
        CallTracer tracer("cmd", "run", 0);
        qInstallMessageHandler(previous);
        QCOMPARE(g_qtLines.size(), 2);
        QCOMPARE(g_qtLines[0],
                 QStringLiteral("[WARNING] log.cpp 9 LogService::update \"[LOGS] op=sent msg=\\\"a b\\\"\""));
        QCOMPARE(g_qtLines[1], QStringLiteral("[DEBUG] cmd 0 run call"));
    }

    void lineGrammarQuotesTextValues()
    {
        LogCapture capture;
        const QString message = QStringLiteral("bad \"thing\"");
        VX_WARNING("[SYNC][HTTP] op=sent status=error msg=" << message << " desc=" << QString());
        VX_DEBUG("[DB] op=x ok=" << true << " n=" << 12);
        const auto lines = capture.lines();
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0].message,
                 QStringLiteral("[SYNC][HTTP] op=sent status=error msg=\"bad \\\"thing\\\"\" desc=\"\""));
        QCOMPARE(lines[0].level, 2);
        QCOMPARE(lines[0].file, QByteArray("tst_logging.cpp"));
        QCOMPARE(lines[0].function, QByteArray("TestLogging::lineGrammarQuotesTextValues"));
        QCOMPARE(lines[1].message, QStringLiteral("[DB] op=x ok=true n=12"));
    }

    // Every value of a line is held to MaxValueBytes of text and the line to
    // MaxLineBytes, whatever composed it; the fields after a cut value stay.
    void outsideValuesAreCut_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("expected");
        const QString a1021 = QString(1021, u'a');
        const QString mark(QChar(0x2026));
        const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80"); // 4 bytes, a surrogate pair
        QTest::newRow("a short line is unchanged")
            << QStringLiteral("[X] op=a name=\"b\"") << QStringLiteral("[X] op=a name=\"b\"");
        const QString exact = QStringLiteral("[X] op=a name=\"") + QString(1024, u'a') + u'"';
        QTest::newRow("a value of 1024 bytes is kept") << exact << exact;
        QTest::newRow("a long value is cut and the fields after it stay")
            << QStringLiteral("[FLOW] name=\"") + QString(2000, u'a') + QStringLiteral("\" args=\"{}\"")
            << QStringLiteral("[FLOW] name=\"") + a1021 + mark + QStringLiteral("\" args=\"{}\"");
        QTest::newRow("every long value of a line is cut")
            << QStringLiteral("[X] from=\"") + QString(1500, u'a') + QStringLiteral("\" flow_name=\"")
                   + QString(1500, u'a') + QStringLiteral("\" status=ok")
            << QStringLiteral("[X] from=\"") + a1021 + mark + QStringLiteral("\" flow_name=\"") + a1021
                   + mark + QStringLiteral("\" status=ok");
        QTest::newRow("an escaped quote counts as one byte and is never split")
            << QStringLiteral("[X] msg=\"") + QStringLiteral("\\\"").repeated(1100) + QStringLiteral("\" desc=\"\"")
            << QStringLiteral("[X] msg=\"") + QStringLiteral("\\\"").repeated(1021) + mark
                   + QStringLiteral("\" desc=\"\"");
        QTest::newRow("two-byte characters are cut between characters")
            << QStringLiteral("[X] name=\"") + QString(1000, QChar(0x0416)) + u'"'
            << QStringLiteral("[X] name=\"") + QString(510, QChar(0x0416)) + mark + u'"';
        QTest::newRow("a surrogate pair is never split")
            << QStringLiteral("[X] name=\"") + smile.repeated(300) + u'"'
            << QStringLiteral("[X] name=\"") + smile.repeated(255) + mark + u'"';
        QTest::newRow("a value left open runs to the end of the line")
            << QStringLiteral("[X] msg=\"") + QString(3000, u'a')
            << QStringLiteral("[X] msg=\"") + a1021 + mark;
        const QString unquoted = QStringLiteral("[APPCORE] op=start uuid=") + QString(20000, u'b');
        QTest::newRow("unquoted text is held by the line's length")
            << unquoted << unquoted.left(logging::MaxLineBytes - 3) + mark;
    }
    void outsideValuesAreCut()
    {
        QFETCH(QString, message);
        QFETCH(QString, expected);
        QCOMPARE(logging::boundedLine(message), expected);
        QVERIFY(logging::utf8Size(expected) <= logging::MaxLineBytes);

        // The sink applies it to whatever it is handed.
        LogCapture capture;
        logMessage(message, "f.cpp", "F::g", 1, 0);
        QCOMPARE(capture.messages(), QStringList{expected});
    }

    // Composed the usual way, a value of a megabyte is cut before it is
    // escaped, and the line comes out the same as when the sink cuts it.
    void aComposedLineWithAHugeValue()
    {
        LogCapture capture;
        const QString name(1024 * 1024, u'n');
        VX_WARNING("[SYNC][WEBSOCKET] op=runFlow status=refused from=" << QStringLiteral("peer")
                                                                      << " flow_name=" << name);
        QCOMPARE(capture.messages(),
                 QStringList{QStringLiteral("[SYNC][WEBSOCKET] op=runFlow status=refused from=\"peer\" "
                                            "flow_name=\"")
                             + QString(1021, u'n') + QChar(0x2026) + u'"'});
    }

    void functionNames_data()
    {
        QTest::addColumn<QByteArray>("pretty");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("method") << QByteArray("void DbTuning::applyPragmas(QSqlDatabase&)")
                                << QByteArray("DbTuning::applyPragmas");
        QTest::newRow("lambda") << QByteArray("LogService::update()::<lambda(const QString&)>")
                                << QByteArray("LogService::update::<lambda_1>::operator ()");
        QTest::newRow("const method with template return")
            << QByteArray("QFuture<QList<Order> > OrderLogic::ordersOfShift(const QString&) const")
            << QByteArray("OrderLogic::ordersOfShift");
        QTest::newRow("free function in anonymous namespace")
            << QByteArray("void {anonymous}::logSqlFailure(const char*, bool)")
            << QByteArray("logSqlFailure");
        QTest::newRow("template with clause")
            << QByteArray("static QFuture<QList<T> > AsyncSQLQuery::select(const QString&) [with T = Order]")
            << QByteArray("AsyncSQLQuery::select");
    }
    void functionNames()
    {
        QFETCH(QByteArray, pretty);
        QFETCH(QByteArray, expected);
        QCOMPARE(logging::normaliseFunction(pretty.constData()), expected);
    }

    void functionNamesOfThisCompiler()
    {
        QCOMPARE(Widget::functionOfMethod(), QByteArray("Widget::functionOfMethod"));
        QCOMPARE(Widget().functionOfLambda(),
                 QByteArray("Widget::functionOfLambda::<lambda_1>::operator ()"));
    }
};

VX4_REGISTER_TEST(TestLogging)
#include "tst_logging.moc"
