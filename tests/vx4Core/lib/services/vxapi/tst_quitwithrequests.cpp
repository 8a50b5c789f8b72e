#include "apitesthelpers.h"
#include "fakeserver.h"
#include "patience.h"
#include "services/vxapi/iapiserviceenv.h"
#include "services/vxapi/vxapi.h"
#include "services/vxapi/vxapiservice.h"
#include "shared/datapaths.h"
#include "tempdatadir.h"
#include "testrunner.h"

#include <QJSEngine>
#include <QProcess>
#include <QtTest>

namespace {
const char *const childVariable = "VX4_QUIT_CHILD";
const QString childClass = QStringLiteral("TestQuitWithRequestsChild");

class QuitEnv : public IApiServiceEnv
{
public:
    QString versionName() const override { return QStringLiteral("1.0.2"); }
    QString versionCode() const override { return QStringLiteral("85"); }
    QString shortAppName() const override { return QStringLiteral("qu"); }
    QString longAppName() const override { return QStringLiteral("queue"); }
    QString domain() const override { return QStringLiteral("point1"); }
    QString uuid() const override { return m_uuid; }
    void setUuid(const QString &uuid) override { m_uuid = uuid; }
    void setOnline(bool) override {}
    void setSupportLogin(bool) override {}
    int maxApiError() const override { return 10; }
    int checkOnlineTimeout() const override { return 60000; }
    void disableSyncJournal() override {}
    void checkpointDatabases() override {}

private:
    QString m_uuid = QStringLiteral("dev-1");
};
}

// The application quits while its requests are still on their way: each
// request is dropped with the client, and the program still ends with exit
// code 0, not in a failure handler of a dropped request.
class TestQuitWithRequests : public QObject
{
    Q_OBJECT
private slots:
    void quitWithTokenSendDbAndPingInFlight()
    {
        TempDataDir data; // the child's files, away from the user's
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QLatin1String(childVariable), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("-class"), childClass});
        QVERIFY(child.waitForFinished(kEventPatienceMs));
        const QByteArray output = child.readAll();
        QVERIFY2(output.contains("PASS   : " + childClass.toLatin1() + "::requestsOutliveTheApplication()"),
                 output.constData());
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QVERIFY2(child.exitCode() == 0, output.constData());
    }
};

// Run by the test above in a process of its own: signs in, then asks for a
// token, an upload of the database and a ping and lets the program end at
// once, while the three are still queued to be sent; the service and its
// client are children of the application, as in the display.
class TestQuitWithRequestsChild : public QObject
{
    Q_OBJECT
private slots:
    void requestsOutliveTheApplication()
    {
        if (!qEnvironmentVariableIsSet(childVariable))
            QSKIP("runs in the child process of TestQuitWithRequests");
        // Lives until the process ends: nothing answers before the quit.
        auto *server = new FakeServer;
        server->installAsProxy();
        auto *env = new QuitEnv;
        auto *api = new VXAPI(qApp);
        auto *service = new VXApiService(env, api, qApp);
        emit env->hostChanged(QStringLiteral("vx.test"));
        emit env->useHttpsChanged(false);
        auto *js = new QJSEngine(qApp);
        const QJSValue callback = js->evaluate(QStringLiteral("(function() {})"));

        QFuture<QJsonObject> signedIn = service->requestToken(QStringLiteral("point1"));
        QVERIFY(waitFinished(signedIn));
        QVERIFY(!exceptionOf<QException>(signedIn));

        QFile db(pointDbPath());
        QVERIFY(db.open(QIODevice::WriteOnly));
        db.write("point database");
        db.close();

        // No event is processed after these: the test ends, then the program.
        service->requestToken(QStringLiteral("point1"));
        service->sendDb(callback);
        service->pingCluster(callback);
    }
};

VX4_REGISTER_TEST(TestQuitWithRequests)
VX4_REGISTER_TEST(TestQuitWithRequestsChild)
#include "tst_quitwithrequests.moc"
