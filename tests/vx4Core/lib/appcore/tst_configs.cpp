#include "appcore/configs/commonconfig.h"
#include "appcore/configs/deliveryconfig.h"
#include "appcore/configs/lmchztokenconfig.h"
#include "appcore/configs/localsyncconfig.h"
#include "appcore/configs/logconfig.h"
#include "appcore/configs/maxconfig.h"
#include "appcore/configs/mqttconfig.h"
#include "appcore/configs/pointconfig.h"
#include "appcore/configs/pointterminalconfig.h"
#include "appcore/configs/remotecontrolconfig.h"
#include "appcore/configs/syncconfig.h"
#include "appcore/configs/termianlconfig.h"
#include "appcore/configs/waiterconfig.h"
#include "shared/network/networkinterfaces.h"
#include "tempdatadir.h"
#include "testrunner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QTest>

namespace {
QJsonObject object(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

QJsonArray array(const char *json)
{
    return QJsonDocument::fromJson(json).array();
}

// The writing form of a record built from nothing, and of the default record.
struct Forms
{
    QJsonObject fromEmpty;
    QJsonObject byDefault;
};

template<typename Config>
Forms forms()
{
    return {Config(QJsonObject()).toJson(), Config().toJson()};
}
}

// The reading rules: a stored value counts only when its JSON type fits, and
// a record built from nothing is not always the default record.
class TestConfigRecords : public QObject
{
    Q_OBJECT
private slots:
    void defaultsVersusAbsent_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QJsonValue>("absent");
        QTest::addColumn<QJsonValue>("byDefault");

        auto row = [](const char *name, const char *record, const char *field, QJsonValue absent,
                      QJsonValue byDefault) {
            QTest::newRow(name) << QString::fromLatin1(record) << QString::fromLatin1(field)
                                << absent << byDefault;
        };
        row("point markcode mode is basic only when read", "point", "check_markcode_mode",
            QStringLiteral("basic"), QString());
        row("point numbering has a reading default", "point", "type_numbering_orders",
            QStringLiteral("shift_without_deleted"), QString());
        row("point returns advances either way", "point", "return_advance_on_payment", true, true);
        row("point markcode timeout", "point", "markcode_online_timeout", 1500, 1500);
        row("point payment schema", "point", "payment_schema", QStringLiteral("standard"),
            QStringLiteral("standard"));
        row("log period is never zero", "log", "period_push_ms", 30000, 30000);
        row("log push level", "log", "push_lvl", 2, 2);
        row("mqtt login read from nothing is the built-in one", "mqtt", "login",
            QStringLiteral("admin"), QString());
        row("mqtt host read from nothing is the default broker", "mqtt", "host",
            MqttConfig::defaultHost(), QString());
        row("mqtt port", "mqtt", "port", 1883, 1883);
        row("terminal is master", "terminal", "is_master", true, true);
        row("terminal online check", "terminal", "check_online_timeout", 60000, 60000);
        row("common ids", "common", "client_id", -1, -1);
        row("common support phone", "common", "support_phone", CommonConfig::defaultSupportPhone(),
            CommonConfig::defaultSupportPhone());
        row("remote control host", "remote", "host", RemoteControlConfig::defaultHost(),
            RemoteControlConfig::defaultHost());
        row("local sync type", "localsync", "type", QStringLiteral("websocket"),
            QStringLiteral("websocket"));
        row("sync rows per batch", "sync", "rows_to_sent", 100, 100);
        row("waiter port", "waiter", "port", 3000, 3000);
    }

    void defaultsVersusAbsent()
    {
        QFETCH(QString, record);
        QFETCH(QString, field);
        QFETCH(QJsonValue, absent);
        QFETCH(QJsonValue, byDefault);

        const QHash<QString, Forms> all = {
            {QStringLiteral("point"), forms<PointConfig>()},
            {QStringLiteral("log"), forms<LogConfig>()},
            {QStringLiteral("mqtt"), forms<MqttConfig>()},
            {QStringLiteral("terminal"), forms<TermianlConfig>()},
            {QStringLiteral("common"), forms<CommonConfig>()},
            {QStringLiteral("remote"), forms<RemoteControlConfig>()},
            {QStringLiteral("localsync"), forms<LocalSyncConfig>()},
            {QStringLiteral("sync"), forms<SyncConfig>()},
            {QStringLiteral("waiter"), forms<WaiterConfig>()},
        };
        QVERIFY(all.contains(record));
        QCOMPARE(all[record].fromEmpty.value(field), absent);
        QCOMPARE(all[record].byDefault.value(field), byDefault);
    }

    void mistypedValuesCountAsAbsent_data()
    {
        QTest::addColumn<QJsonObject>("stored");
        QTest::addColumn<int>("port");
        QTest::newRow("port as a string") << object(R"({"port":"3001"})") << 3000;
        QTest::newRow("port as a fraction") << object(R"({"port":3001.5})") << 3000;
        QTest::newRow("port beyond 32 bits") << object(R"({"port":4294967296})") << 3000;
        QTest::newRow("port null") << object(R"({"port":null})") << 3000;
        QTest::newRow("port as a whole number") << object(R"({"port":3001})") << 3001;
    }

    void mistypedValuesCountAsAbsent()
    {
        QFETCH(QJsonObject, stored);
        QFETCH(int, port);
        QCOMPARE(WaiterConfig(stored).port, port);
    }

    void commonReadsTextEncodedValues()
    {
        const CommonConfig numberDigits(object(R"({"currency_digits":2})"));
        QCOMPARE(numberDigits.currency_digits, 0);
        const CommonConfig textDigits(object(R"({"currency_digits":"2"})"));
        QCOMPARE(textDigits.currency_digits, 2);
        QCOMPARE(textDigits.toJson().value("currency_digits"), QJsonValue(2));

        const CommonConfig plainArray(object(R"({"available_phone_countries":["ru","kz"]})"));
        QVERIFY(plainArray.available_phone_countries.isEmpty());
        const CommonConfig textArray(
            QJsonObject {{"available_phone_countries", QStringLiteral("[\"ru\",\"kz\"]")}});
        QCOMPARE(textArray.toJson().value("available_phone_countries"),
                 QJsonValue(array(R"(["ru","kz"])")));

        const CommonConfig numberDate(object(R"({"date_closing_financial_transactions":1700000000})"));
        QCOMPARE(numberDate.date_closing_financial_transactions, 0);
        const CommonConfig textDate(object(R"({"date_closing_financial_transactions":"2024-03-01"})"));
        QCOMPARE(textDate.date_closing_financial_transactions,
                 QDateTime(QDate(2024, 3, 1), QTime(0, 0)).toSecsSinceEpoch());
        QCOMPARE(textDate.toJson().value("date_closing_financial_transactions").toDouble(),
                 double(textDate.date_closing_financial_transactions));
    }

    void writingFormDiffersFromReadingForm()
    {
        const TermianlConfig terminal(object(R"({"departmentsId":[1,2],"departments":[9]})"));
        QCOMPARE(terminal.toJson().value("departments"), QJsonValue(array("[1,2]")));
        QVERIFY(TermianlConfig(terminal.toJson()).departments.isEmpty());

        const PointConfig point(object(R"({"receipt_image_base64":"abc"})"));
        QCOMPARE(point.toJson().value("receiptImageBase64"), QJsonValue("abc"));
        QVERIFY(PointConfig(point.toJson()).receipt_image_base64.isEmpty());

        const RemoteControlConfig onlyWritten(object(R"({"apiToken":"other"})"));
        QCOMPARE(onlyWritten.apiToken, QStringLiteral("other"));
        RemoteControlConfig changed;
        changed.apiToken = QStringLiteral("changed");
        QCOMPARE(RemoteControlConfig(changed.toJson()).apiToken, QStringLiteral("changed"));
        const RemoteControlConfig both(object(R"({"token":"mine","apiToken":"other"})"));
        QCOMPARE(both.apiToken, QStringLiteral("mine"));
        const RemoteControlConfig read(object(R"({"token":"mine"})"));
        QCOMPARE(read.toJson().value("apiToken"), QJsonValue("mine"));
    }

    void terminalCopiesKeepRotationDays()
    {
        TermianlConfig source;
        source.rotation_days = 9;
        source.name = QStringLiteral("desk");
        const TermianlConfig copy(source);
        QCOMPARE(copy.rotation_days, 2);
        QCOMPARE(copy.name, QStringLiteral("desk"));
        TermianlConfig assigned;
        assigned = source;
        QCOMPARE(assigned.rotation_days, 2);
    }

    void deliveryAndTerminalLists()
    {
        const DeliveryConfig delivery(array(
            R"([{"source":"x","title":"A","is_active":true},{"source":"x","title":"B","is_active":false}])"));
        QCOMPARE(delivery.sources.size(), 1);
        QCOMPARE(delivery.sources.value("x").title, QStringLiteral("B"));
        QVERIFY(delivery.hasActiveSource);
        DeliveryConfig inactive = delivery;
        inactive.hasActiveSource = false;
        QVERIFY(inactive == delivery); // hasActiveSource is not part of the JSON form

        const PointTerminalConfig terminals(array(
            R"([{"terminal_user_id":5,"name":"first"},{"terminal_user_id":5,"name":"second"},{"name":"none"}])"));
        QCOMPARE(terminals.terminals.size(), 3);
        QCOMPARE(terminals.terminals.at(2).terminal_user_id, -1);
        const QJsonObject rendered = terminals.toJson();
        QCOMPARE(rendered.size(), 2);
        QCOMPARE(rendered.value("5").toObject().value("name"), QJsonValue("second"));

        const LmChzTokenConfig tokens(object(R"({"a":{"token":"t","expDate":"2030"}})"));
        QCOMPARE(LmChzTokenConfig(tokens.toJson()).tokens.value("a").token, QStringLiteral("t"));
    }

    void waiterKeepsOnlyReachableHosts()
    {
        const WaiterConfig loopback(object(R"({"host_ip":"localhost","ip_hosts":["10.1.1.1"]})"));
        QCOMPARE(loopback.host_ip, QStringLiteral("localhost"));
        QVERIFY(loopback.ip_hosts.isEmpty());

        // TEST-NET-3 lies in no local subnet of any machine.
        const WaiterConfig offered(object(R"({"ip_hosts":["203.0.113.7","nonsense"]})"));
        QCOMPARE(offered.ip_hosts, QStringList({"203.0.113.7", "nonsense"}));
        QVERIFY(offered.host_ip.isEmpty());

        const WaiterConfig foreign(object(R"({"host_ip":"203.0.113.7"})"));
        QVERIFY(foreign.host_ip.isEmpty());

        // The demonstration host exists only in a record built in memory.
        const WaiterConfig demo(object(R"({"host_ip":"demodata","ip_hosts":["127.0.0.1"]})"));
        QVERIFY(demo.host_ip.isEmpty());
        QVERIFY(demo.ip_hosts.isEmpty());

        const QStringList own = localIPv4Addresses();
        if (!own.isEmpty()) {
            const WaiterConfig reachable(object(
                QJsonDocument(QJsonObject {{"ip_hosts", QJsonArray {"203.0.113.7", own.first()}}})
                    .toJson()
                    .constData()));
            QCOMPARE(reachable.host_ip, own.first());
        }
    }

    // The built-in broker credentials and remote-control token come from the
    // settings store; the code only holds their defaults.
    void builtinSecretsComeFromSettings()
    {
        TempDataDir data;
        QSettings settings;
        settings.setValue("secrets/mqtt_password", "from-settings");
        settings.setValue("secrets/remote_control_token", "token-from-settings");
        settings.setValue("secrets/remote_control_host", "http://10.0.0.5:3000");
        const MqttConfig mqtt{QJsonObject()};
        const RemoteControlConfig remote;
        const RemoteControlConfig remoteRead{QJsonObject()};
        settings.remove("secrets");
        QCOMPARE(mqtt.password, QStringLiteral("from-settings"));
        QCOMPARE(remote.apiToken, QStringLiteral("token-from-settings"));
        QCOMPARE(remote.host, QStringLiteral("http://10.0.0.5:3000"));
        QCOMPARE(remoteRead.host, QStringLiteral("http://10.0.0.5:3000"));
        QCOMPARE(RemoteControlConfig().host, QStringLiteral("http://remote.veltranix.ru:3000"));
        QCOMPARE(MqttConfig(QJsonObject()).password, QStringLiteral("Tqz7Wm2p"));
    }
};

VX4_REGISTER_TEST(TestConfigRecords)
#include "tst_configs.moc"
