#include "shared/exceptions.h"
#include "shared/failurehandler.h"
#include "testrunner.h"

#include <QPromise>
#include <QThread>
#include <QtTest>
#include <stdexcept>

namespace {
// A future that ends as `how` says: with 7, failed with an AppException or
// another exception, or cancelled with no result (a request dropped at quit).
QFuture<int> endedFuture(const QString &how)
{
    QPromise<int> promise;
    promise.start();
    if (how == QLatin1String("result"))
        promise.addResult(7);
    else if (how == QLatin1String("app failure"))
        promise.setException(TextException(QStringLiteral("broken"), QStringLiteral("why")));
    else if (how == QLatin1String("other failure"))
        promise.setException(std::make_exception_ptr(std::runtime_error("other")));
    else
        promise.future().cancel();
    promise.finish();
    return promise.future();
}

// "result 7", "cancelled", "failed broken", "failed other", or what is left.
QString outcome(QFuture<int> future)
{
    if (!future.isFinished())
        return QStringLiteral("unfinished");
    try {
        future.waitForFinished();
        if (future.isCanceled())
            return QStringLiteral("cancelled");
        return QStringLiteral("result %1").arg(future.result());
    } catch (const AppException &e) {
        return QStringLiteral("failed ") + e.message();
    } catch (const std::exception &e) {
        return QStringLiteral("failed ") + QString::fromLatin1(e.what());
    }
}
}

class TestFailureHandler : public QObject
{
    Q_OBJECT
private slots:
    void handlerSeesOnlyFailures_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("handled");
        QTest::newRow("a result passes untouched") << "result" << "result 7" << 0;
        QTest::newRow("an AppException is handled") << "app failure" << "result -1" << 1;
        QTest::newRow("another exception passes on") << "other failure" << "failed other" << 0;
        QTest::newRow("a cancelled future stays cancelled") << "cancelled" << "cancelled" << 0;
    }

    void handlerSeesOnlyFailures()
    {
        QFETCH(QString, ending);
        QFETCH(QString, expected);
        QFETCH(int, handled);
        int calls = 0;
        QFuture<int> result = onFailure(endedFuture(ending), [&calls](const AppException &) {
            ++calls;
            return -1;
        });
        QCOMPARE(outcome(result), expected);
        QCOMPARE(calls, handled);

        // With a context on this thread, the same, at once.
        QObject context;
        calls = 0;
        result = onFailure(endedFuture(ending), &context, [&calls](const AppException &) {
            ++calls;
            return -1;
        });
        QCOMPARE(outcome(result), expected);
        QCOMPARE(calls, handled);
    }

    void handlerWithoutArgumentTakesAnyFailure()
    {
        QCOMPARE(outcome(onFailure(endedFuture(QStringLiteral("other failure")), [] { return 3; })),
                 QStringLiteral("result 3"));
        QCOMPARE(outcome(onFailure(endedFuture(QStringLiteral("cancelled")), [] { return 3; })),
                 QStringLiteral("cancelled"));
    }

    void whatTheHandlerThrowsIsTheFailure()
    {
        const QFuture<int> result = onFailure(endedFuture(QStringLiteral("app failure")),
                                              [](const AppException &e) -> int {
                                                  throw TextException(e.message() + QStringLiteral(" again"),
                                                                      QString());
                                              });
        QCOMPARE(outcome(result), QStringLiteral("failed broken again"));
    }

    // A context that is gone leaves the failure unhandled; one on another
    // thread gets the handler there.
    void contextDecidesWhereAndWhether()
    {
        QPromise<int> pending;
        pending.start();
        auto *gone = new QObject;
        bool called = false;
        const QFuture<int> orphan = onFailure(pending.future(), gone, [&called](const AppException &) {
            called = true;
            return -1;
        });
        delete gone;
        pending.setException(TextException(QStringLiteral("late"), QString()));
        pending.finish();
        QCOMPARE(outcome(orphan), QStringLiteral("failed late"));
        QVERIFY(!called);

        QThread worker;
        QObject onWorker;
        onWorker.moveToThread(&worker);
        worker.start();
        QThread *ranOn = nullptr;
        const QFuture<int> moved = onFailure(endedFuture(QStringLiteral("app failure")), &onWorker,
                                             [&ranOn](const AppException &) {
                                                 ranOn = QThread::currentThread();
                                                 return -2;
                                             });
        QTRY_VERIFY(moved.isFinished());
        QCOMPARE(outcome(moved), QStringLiteral("result -2"));
        QCOMPARE(ranOn, &worker);
        worker.quit();
        worker.wait();
    }
};

VX4_REGISTER_TEST(TestFailureHandler)
#include "tst_failurehandler.moc"
