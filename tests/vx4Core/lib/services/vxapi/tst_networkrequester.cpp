#include "apitesthelpers.h"
#include "fakeserver.h"
#include "services/vxapi/networkexception.h"
#include "services/vxapi/networkrequester.h"
#include "services/vxapi/replybody.h"
#include "testrunner.h"

#include <QElapsedTimer>
#include <QtTest>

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

    void unansweredRequestTimesOut()
    {
        FakeServer server;
        server.installAsProxy();
        server.route("*", QStringLiteral("/slow"),
                     [](const FakeRequest &) { return FakeResponse::noResponse(); });
        QElapsedTimer clock;
        clock.start();
        QFuture<QNetworkReply *> future = NetworkRequester::post(
            QNetworkRequest(QUrl(QStringLiteral("http://h.vx.test/slow"))), {}, false, 200);
        QVERIFY(waitFinished(future));
        QVERIFY(clock.elapsed() >= 180); // coarse timers may fire up to 5 % early
        const auto e = exceptionOf<NetworkException>(future);
        QVERIFY(e);
        QCOMPARE(e->error(), int(QNetworkReply::TimeoutError));
        QCOMPARE(e->httpStatus(), 1);
        QCOMPARE(future.resultCount(), 0);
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
