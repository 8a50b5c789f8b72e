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
