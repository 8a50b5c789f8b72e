#include "appcore/appenv.h"
#include "envtestdb.h"
#include "logcapture.h"
#include "services/env/envservice.h"
#include "testrunner.h"

#include <QSignalSpy>
#include <QSysInfo>
#include <QTest>

namespace {
// Counts the error boxes instead of showing them.
class QuietENVService : public ENVService
{
public:
    using ENVService::ENVService;
    int errorsShown = 0;

protected:
    void showDatabaseError() override { ++errorsShown; }
};
}

class TestENVService : public QObject
{
    Q_OBJECT
private slots:
    void rowsFillTheEnvironment()
    {
        EnvTestDb db;
        QVERIFY(db.setConfig("domain", "cafe.example"));
        QVERIFY(db.setConfig("Domain", "wrong.example"));
        QVERIFY(db.setConfig("currency", "€"));
        QVERIFY(db.setConfig("last_update", "1700000000"));
        QVERIFY(db.setConfig("markirovka-cdns", " raw text "));
        QVERIFY(db.setConfig("point", R"({"name":"Main"})"));
        QVERIFY(db.setConfig("terminal", R"({"name":"Desk 1","is_show_non_paid_orders":true})"));
        QVERIFY(db.setConfig("log-config", "not json"));
        QVERIFY(db.setConfig("sync-config", R"({"http_sync_ms":5000})"));
        QVERIFY(db.setConfig("delivery-config", R"({"source":"x"})"));
        QVERIFY(db.setConfig("point-terminal-config", R"([{"terminal_user_id":4}])"));
        QVERIFY(db.setConfig("local-sync-config", R"({"type":"mqtt"})"));

        AppEnv env;
        QuietENVService service(&env);
        service.setArguments({});
        service.run();

        QCOMPARE(service.errorsShown, 0);
        QCOMPARE(env.pointDomain.get(), QStringLiteral("cafe.example"));
        QCOMPARE(env.currencySign.get(), QStringLiteral("€"));
        QCOMPARE(env.lastUpdate.get(), 1700000000);
        QCOMPARE(env.markirovkaCdns.get(), QStringLiteral(" raw text "));
        QCOMPARE(env.pointConfig.get().name, QStringLiteral("Main"));
        QCOMPARE(env.pointConfig.get().check_markcode_mode, QStringLiteral("basic"));
        QVERIFY(env.terminalConfig.get().is_show_non_paid_orders);
        QCOMPARE(env.logConfig.get().toJson(), LogConfig(QJsonObject()).toJson());
        QCOMPARE(env.syncConfig.get().http_sync_ms, 5000);
        QVERIFY(env.deliveryConfig.get().sources.isEmpty());
        QCOMPARE(env.pointTerminalConfig.get().terminals.size(), 1);
        QCOMPARE(env.localSyncConfig.get().type, QStringLiteral("websocket")); // never loaded
    }

    void aSecondLoadOfTheSameTableChangesNothing()
    {
        EnvTestDb db;
        QVERIFY(db.setConfig("terminal", R"({"name":"Desk 1"})"));
        QVERIFY(db.setConfig("last_update", "5"));
        AppEnv env;
        QuietENVService service(&env);
        service.setArguments({});
        service.run();
        QSignalSpy terminal(&env.terminalConfig, &PrivateEnvVariable::changed);
        QSignalSpy update(&env.lastUpdate, &PrivateEnvVariable::changed);
        service.run();
        QCOMPARE(terminal.count() + update.count(), 0);
    }

    void commandLine_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("useHttps");
        QTest::addColumn<bool>("ignoreSsl");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<QString>("mqtt"); // "host:port:login" when enabled, else empty

        QTest::newRow("nothing") << QStringList() << true << false << QString() << QString()
                                 << QString();
        QTest::newRow("flags") << QStringList({"--use-http", "--ignore-ssl-error"}) << false << true
                               << QString() << QString() << QString();
        QTest::newRow("short host") << QStringList({"-h", "api.local"}) << true << false
                                    << "api.local" << QString() << QString();
        QTest::newRow("host without its value is skipped")
            << QStringList({"--uuid", "u1", "--host"}) << true << false << QString() << "u1"
            << QString();
        QTest::newRow("values are taken verbatim")
            << QStringList({"--host", "--use-http"}) << true << false << "--use-http" << QString()
            << QString();
        QTest::newRow("the later option wins")
            << QStringList({"--uuid", "u1", "--uuid", "u2"}) << true << false << QString() << "u2"
            << QString();
        QTest::newRow("mqtt takes four values")
            << QStringList({"--mqtt", "broker", "1884", "user", "pw", "--use-http"}) << false
            << false << QString() << QString() << "broker:1884:user";
        QTest::newRow("mqtt port that is no number is 0")
            << QStringList({"--mqtt", "broker", "x", "user", "pw"}) << true << false << QString()
            << QString() << "broker:0:user";
        QTest::newRow("mqtt short of values is skipped, the rest scanned")
            << QStringList({"--mqtt", "broker", "--use-http", "user"}) << false << false
            << QString() << QString() << QString();
    }

    void commandLine()
    {
        QFETCH(QStringList, args);
        EnvTestDb db;
        AppEnv env;
        QuietENVService service(&env);
        service.setArguments(args);
        service.run();

        QTEST(env.useHttps.get(), "useHttps");
        QTEST(env.ignoreSslError.get(), "ignoreSsl");
        QTEST(env.serverHost.get(), "host");
        QFETCH(QString, uuid);
        QCOMPARE(env.deviceUuid.get(),
                 uuid.isEmpty() ? QString::fromUtf8(QSysInfo::machineUniqueId()) : uuid);
        QFETCH(QString, mqtt);
        const MqttConfig config = env.mqttConfig.get();
        QCOMPARE(config.enabled, !mqtt.isEmpty());
        if (!mqtt.isEmpty()) {
            QCOMPARE(QStringLiteral("%1:%2:%3").arg(config.host).arg(config.port).arg(config.login),
                     mqtt);
            QCOMPARE(config.password, QStringLiteral("pw"));
        }
    }

    void emptyUuidArgumentFallsBackToTheMachine()
    {
        EnvTestDb db;
        AppEnv env;
        QuietENVService service(&env);
        service.setArguments({"--uuid", ""});
        service.run();
        QCOMPARE(env.deviceUuid.get(), QString::fromUtf8(QSysInfo::machineUniqueId()));
    }

    // The command line wins over the table on the first load only; the
    // stored broker comes back with the next load.
    void commandLineWinsOnlyTheFirstLoad()
    {
        EnvTestDb db;
        QVERIFY(db.setConfig("mqtt-config", R"({"enabled":true,"host":"stored","port":1883})"));
        AppEnv env;
        QuietENVService service(&env);
        service.setArguments({"--mqtt", "cli", "1999", "u", "p", "--host", "cli-host"});
        service.run();
        QCOMPARE(env.mqttConfig.get().host, QStringLiteral("cli"));
        QCOMPARE(env.mqttConfig.get().port, 1999);

        service.run();
        QCOMPARE(env.mqttConfig.get().host, QStringLiteral("stored"));
        QCOMPARE(env.serverHost.get(), QStringLiteral("cli-host"));
    }

    void aFailedFirstLoadAppliesTheCommandLineLater()
    {
        EnvTestDb db;
        QVERIFY(db.exec("ALTER TABLE config RENAME TO config_away"));
        AppEnv env;
        QuietENVService service(&env);
        service.setArguments({"--uuid", "from-cli"});
        LogCapture log;
        service.run();
        QCOMPARE(service.errorsShown, 1);
        QVERIFY(env.deviceUuid.get().isEmpty());
        const QStringList errors = log.messages("[ENV] op=run status=error msg=");
        QCOMPARE(errors.size(), 1);
        QCOMPARE(log.lines().last().level, 3);

        QVERIFY(db.exec("ALTER TABLE config_away RENAME TO config"));
        service.run();
        QCOMPARE(service.errorsShown, 1);
        QCOMPARE(env.deviceUuid.get(), QStringLiteral("from-cli"));
    }

    void currentShiftAndOrderAreReadAgain()
    {
        EnvTestDb db;
        QVERIFY(db.exec("INSERT INTO shift (uuid, type, number, created_at, updated_at) VALUES "
                        "('old', 'general', 1, 1, 1), ('new', 'general', 2, 2, 2), "
                        "('mine', 'personal', 3, 3, 3)"));
        AppEnv env;
        QuietENVService service(&env);
        service.updateEnvEntities("shift");
        QTRY_COMPARE(env.generalShift.get().uuid, QStringLiteral("new"));

        // No selected order: nothing to read.
        service.updateEnvEntities("order");
        QTest::qWait(20);
        QVERIFY(env.selectedOrder.get().uuid.isEmpty());

        QVERIFY(db.exec("INSERT INTO `order` (uuid, number, updated_at) VALUES ('o1', '7', 5)"));
        Order selected;
        selected.uuid = QStringLiteral("o1");
        selected.updated_at = 1;
        env.selectedOrder.set(selected);
        service.updateEnvEntities("order");
        QTRY_COMPARE(env.selectedOrder.get().number, QStringLiteral("7"));

        // A row that is gone keeps the order held.
        QVERIFY(db.exec("DELETE FROM `order`"));
        service.updateEnvEntities("order");
        QTest::qWait(50);
        QCOMPARE(env.selectedOrder.get().number, QStringLiteral("7"));
    }

    void secretMenuSettings()
    {
        AppEnv env;
        QuietENVService service(&env);
        QSignalSpy log(&env.logConfig, &PrivateEnvVariable::changed);
        service.applySecretMenuSettings({});
        QCOMPARE(log.count(), 0);

        service.applySecretMenuSettings(
            {{"lvlPushLog", "3"}, {"useHttps", false}, {"useMockMode", true}});
        QCOMPARE(env.logConfig.get().push_lvl, 0);
        QVERIFY(!env.useHttps.get());
        QVERIFY(env.useMockMode.get());

        QSignalSpy update(&env.lastUpdate, &PrivateEnvVariable::changed);
        service.resetLastUpdate();
        QCOMPARE(update.count(), 0);
    }
};

VX4_REGISTER_TEST(TestENVService)
#include "tst_envservice.moc"
