#include "services/vxapi/networkexception.h"
#include "services/vxapi/vxapiexception.h"
#include "services/vxapi/vxexception.h"
#include "testrunner.h"

#include <QFuture>
#include <QtTest>

class TestNetworkException : public QObject
{
    Q_OBJECT
private slots:
    void networkMessages_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("httpStatus");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("transient");
        QTest::newRow("time-out") << int(QNetworkReply::TimeoutError) << 1
                                  << QStringLiteral("Время ожидания подключения к серверу истекло") << true;
        QTest::newRow("refused, Latin C first") << int(QNetworkReply::ConnectionRefusedError) << 1
                                                << QStringLiteral("Cервер отказал в подключении") << false;
        QTest::newRow("closed") << int(QNetworkReply::RemoteHostClosedError) << 1
                                << QStringLiteral("Cервер преждевременно разорвал соединение") << true;
        QTest::newRow("protocol operation carries the status")
            << int(QNetworkReply::ProtocolInvalidOperationError) << 400
            << QStringLiteral("Операция невалидна на уровне протокола (400)") << false;
        QTest::newRow("proxy time-out keeps its comma") << int(QNetworkReply::ProxyTimeoutError) << 1
                                                        << QStringLiteral("Время ожидания подключения к прокси-серверу истекло,") << false;
        QTest::newRow("unknown network error is transient but general")
            << int(QNetworkReply::UnknownNetworkError) << 1 << QStringLiteral("Неизвестная ошибка сети") << true;
        QTest::newRow("no error") << int(QNetworkReply::NoError) << 1
                                  << QStringLiteral("Неизвестная ошибка сети") << false;
        QTest::newRow("unsupported encoding") << 5001 << 1
                                              << QStringLiteral("Неизвестный тип данных от сервера") << false;
        QTest::newRow("unreadable reply") << 5002 << 1
                                          << QStringLiteral("Неудалось разобрать ответ от сервера") << false;
    }

    void networkMessages()
    {
        QFETCH(int, error);
        QFETCH(int, httpStatus);
        QFETCH(QString, message);
        QFETCH(bool, transient);
        const NetworkException e(error, httpStatus, QJsonObject());
        QCOMPARE(e.message(), message);
        QCOMPARE(e.description(), QString());
        QCOMPARE(e.isTransientError(), transient);
    }

    void serverErrors_data()
    {
        QTest::addColumn<QByteArray>("serverError");
        QTest::addColumn<int>("httpStatus");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("business");
        QTest::addColumn<bool>("rejected");
        QTest::addColumn<bool>("accessRejected");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("description");
        const int error = int(QNetworkReply::InternalServerError);
        Q_UNUSED(error)
        QTest::newRow("outdated version is a business rejection, not of access")
            << QByteArray(R"({"code":1007,"message":"old"})") << 1 << 1007 << true << true << false
            << QStringLiteral("Версия программы устарела, обновите программу") << QStringLiteral("old");
        QTest::newRow("terminal switched off")
            << QByteArray(R"({"code":1011,"message":"off"})") << 1 << 1011 << true << true << true
            << QStringLiteral("Терминал отключён") << QStringLiteral("off");
        QTest::newRow("1000 is no business code; 403 rejects access")
            << QByteArray(R"({"code":1000})") << 403 << 1000 << false << true << true
            << QStringLiteral("Терминал отключён или не зарегистрирован") << QString();
        QTest::newRow("business code outside the table")
            << QByteArray(R"({"code":1012})") << 1 << 1012 << true << true << false
            << QStringLiteral("Терминал отключён или не зарегистрирован") << QString();
        QTest::newRow("null code reads 500 and follows the status")
            << QByteArray(R"({"code":null,"message":null})") << 401 << 500 << false << true << true
            << QStringLiteral("Терминал отключён или не зарегистрирован") << QString();
        QTest::newRow("null code without a rejecting status takes the network text")
            << QByteArray(R"({"code":null})") << 1 << 500 << false << false << false
            << QStringLiteral("Внутрення ошибка сервера") << QString();
        QTest::newRow("empty object reads code 0")
            << QByteArray("{}") << 1 << 0 << false << false << false
            << QStringLiteral("Внутрення ошибка сервера") << QString();
        QTest::newRow("code as a string is no code")
            << QByteArray(R"({"code":"1011","message":"x"})") << 1 << 0 << false << false << false
            << QStringLiteral("Внутрення ошибка сервера") << QStringLiteral("x");
    }

    void serverErrors()
    {
        QFETCH(QByteArray, serverError);
        QFETCH(int, httpStatus);
        QFETCH(int, code);
        QFETCH(bool, business);
        QFETCH(bool, rejected);
        QFETCH(bool, accessRejected);
        QFETCH(QString, message);
        QFETCH(QString, description);
        const VXAPIException e(QNetworkReply::InternalServerError,
                               QJsonDocument::fromJson(serverError).object(), httpStatus);
        QCOMPARE(e.code(), code);
        QCOMPARE(e.hasBusinessCode(), business);
        QCOMPARE(e.isRejected(), rejected);
        QCOMPARE(e.isAccessRejected(), accessRejected);
        QCOMPARE(e.message(), message);
        QCOMPARE(e.description(), description);
    }

    void businessCodes()
    {
        QCOMPARE(VXException(2).message(), QStringLiteral("Неизвестная бизнес ошибка"));
        QCOMPARE(VXException(3).message(), QStringLiteral("ККТ не выбран"));
        QCOMPARE(VXException(3).description(), QString());
    }

    void keepsItsClassAcrossAFuture()
    {
        const AppException &base = VXAPIException(QNetworkReply::ContentAccessDenied,
                                                   QJsonObject{{QStringLiteral("code"), 1010}}, 1);
        QFuture<int> future = QtFuture::makeExceptionalFuture<int>(base);
        try {
            future.waitForFinished();
            QFAIL("no exception");
        } catch (const VXAPIException &e) {
            QCOMPARE(e.code(), 1010);
            QCOMPARE(e.error(), int(QNetworkReply::ContentAccessDenied));
            QCOMPARE(e.message(), QStringLiteral("Точка продаж неактивна"));
        }
    }
};

VX4_REGISTER_TEST(TestNetworkException)
#include "tst_networkexception.moc"
