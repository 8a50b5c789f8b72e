#include "apitesthelpers.h"
#include "fakeserver.h"
#include "services/vxapi/networkexception.h"
#include "services/vxapi/networkrequester.h"
#include "services/vxapi/replybody.h"
#include "testrunner.h"

#include <QElapsedTimer>
#include <QtTest>
#include <memory>

class TestNetworkRequester : public QObject
{
    Q_OBJECT
private slots:
    void requestStartsOnTheNextEventLoopPass()
    {
        FakeServer server;
        server.installAsProxy();
        QNetworkRequest request(QUrl(QStringLiteral("http://point.vx.test/terminal/v1/ping")));
        QFuture<QNetworkReply *> future = NetworkRequester::post(request, "x", false, 5000);
        QVERIFY(!future.isStarted());
        QVERIFY(waitFinished(future));
        QCOMPARE(server.count(QStringLiteral("/terminal/v1/ping")), 1);
        QNetworkReply *reply = future.result();
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        reply->deleteLater();
    }

    void errorStatusIsAResultNotAFailure_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("error");
        QTest::newRow("404") << 404 << int(QNetworkReply::ContentNotFoundError);
        QTest::newRow("500") << 500 << int(QNetworkReply::InternalServerError);
    }

    void errorStatusIsAResultNotAFailure()
    {
        QFETCH(int, status);
        QFETCH(int, error);
        FakeServer server;
        server.installAsProxy();
        server.route("*", QStringLiteral("/x"),
                     [status](const FakeRequest &) { return FakeResponse::json(QJsonObject{{"a", 1}}, status); });
        QFuture<QNetworkReply *> future =
            NetworkRequester::get(QNetworkRequest(QUrl(QStringLiteral("http://h.vx.test/x"))), false);
        QVERIFY(waitFinished(future));
        QVERIFY(!exceptionOf<QException>(future));
        QNetworkReply *reply = future.result();
        QCOMPARE(int(reply->error()), error);
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), status);
        QCOMPARE(ReplyBody::bodyOf(reply), QByteArray(R"({"a":1})"));
        reply->deleteLater();
    }

    // Never before the limit: a caller that sets it to end with a deadline
    // of its own takes the time-out as that deadline having passed. Limits
    // spread over a second, so that a timer rounded to some boundary (which
    // may come before the limit) shows in some of them.
    void unansweredRequestTimesOut()
    {
        FakeServer server;
        server.installAsProxy();
        server.route("*", QStringLiteral("/slow"),
                     [](const FakeRequest &) { return FakeResponse::noResponse(); });
        QList<int> limits;
        for (int limit = 1000; limit < 2000; limit += 97)
            limits << limit;
        // Shared with the continuations, which outlive a failed wait here.
        auto endedAfter = std::make_shared<QList<qint64>>(limits.size(), -1);
        auto clock = std::make_shared<QElapsedTimer>();
        clock->start(); // before the requests are issued, so never later than that
        QList<QFuture<QNetworkReply *>> futures;
        for (qsizetype i = 0; i < limits.size(); ++i) {
            const QFuture<QNetworkReply *> future = NetworkRequester::post(
                QNetworkRequest(QUrl(QStringLiteral("http://h.vx.test/slow"))), {}, false,
                limits[i]);
            futures << future;
            // Noted where the limit ends the request, not when this thread
            // next looks.
            QFuture<QNetworkReply *>(future).then(
                QtFuture::Launch::Sync,
                [clock, endedAfter, i](QFuture<QNetworkReply *>) { (*endedAfter)[i] = clock->elapsed(); });
        }
        for (const QFuture<QNetworkReply *> &future : std::as_const(futures))
            QVERIFY(waitFinished(future));
        for (qsizetype i = 0; i < limits.size(); ++i) {
            QVERIFY2(endedAfter->at(i) >= limits[i],
                     qPrintable(QStringLiteral("limit %1 ms, ended after %2 ms")
                                    .arg(limits[i])
                                    .arg(endedAfter->at(i))));
            const auto e = exceptionOf<NetworkException>(futures[i]);
            QVERIFY(e);
            QCOMPARE(e->error(), int(QNetworkReply::TimeoutError));
            QCOMPARE(e->httpStatus(), 1);
            QCOMPARE(futures[i].resultCount(), 0);
        }
    }

    void answerAfterTheLimitIsNotAResult()
    {
        FakeServer server;
        server.installAsProxy();
        server.route("*", QStringLiteral("/late"),
                     [](const FakeRequest &) { return FakeResponse::json(QJsonObject()).delayed(300); });
        QFuture<QNetworkReply *> future = NetworkRequester::deleteResource(
            QNetworkRequest(QUrl(QStringLiteral("http://h.vx.test/late"))), false, 100);
        QVERIFY(waitFinished(future));
        settle(400); // the late answer arrives and must change nothing
        QVERIFY(exceptionOf<NetworkException>(future));
        QCOMPARE(future.resultCount(), 0);
    }
};

VX4_REGISTER_TEST(TestNetworkRequester)
#include "tst_networkrequester.moc"
