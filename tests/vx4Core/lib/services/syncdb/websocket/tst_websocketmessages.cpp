#include "appcore/appenv.h"
#include "services/syncdb/websocket/websocketmessages.h"
#include "testrunner.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QtTest>

namespace {
QStringList sortedKeys(const QJsonObject &object)
{
    QStringList keys = object.keys();
    keys.sort();
    return keys;
}
}

class TestWebSocketMessages : public QObject
{
    Q_OBJECT
    QVariant m_previousName;
    std::unique_ptr<AppEnv> m_env;

private slots:
    void init()
    {
        m_previousName = qApp->property("SHORT_APP_NAME");
        qApp->setProperty("SHORT_APP_NAME", "wt");
        m_env = std::make_unique<AppEnv>();
        m_env->deviceUuid.set("device-1");
    }

    void cleanup()
    {
        m_env.reset();
        qApp->setProperty("SHORT_APP_NAME", m_previousName);
    }

    void requestsCarryTheirKeysOnly()
    {
        const WebSocketMessages messages(m_env.get());
        const QStringList envelope{"cmd", "from", "request_id", "type"};
        QCOMPARE(sortedKeys(messages.heartbeat()), envelope);
        QCOMPARE(messages.heartbeat().value("cmd").toString(), QStringLiteral("heartbeat"));
        QCOMPARE(messages.heartbeat().value("type").toString(), QStringLiteral("request"));

        const QJsonObject flow = messages.runFlow("create_order", {});
        QCOMPARE(sortedKeys(flow),
                 (QStringList{"args", "cmd", "flow_name", "from", "request_id", "type"}));
        QVERIFY(flow.value("args").isObject()); // an object even when empty
        QCOMPARE(flow.value("flow_name").toString(), QStringLiteral("create_order"));
        QCOMPARE(flow.value("cmd").toString(), QStringLiteral("runFlow"));

        const QJsonObject data{{"order", QJsonArray{QJsonObject{{"uuid", "o1"}}}}};
        const QJsonObject sync = messages.sync(data);
        QCOMPARE(sync.value("payload").toObject(), (QJsonObject{{"data", data}}));
        QCOMPARE(sync.value("cmd").toString(), QStringLiteral("sync"));
    }

    void senderIsShortNameAndDevice()
    {
        const WebSocketMessages messages(m_env.get());
        QCOMPARE(messages.heartbeat().value("from").toString(), QStringLiteral("wt-device-1"));
        m_env->deviceUuid.set("device-2"); // read anew for every message
        QCOMPARE(messages.initDb().value("from").toString(), QStringLiteral("wt-device-2"));
    }

    void everyRequestHasAFreshId()
    {
        const WebSocketMessages messages(m_env.get());
        const QRegularExpression form(
            "^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$");
        const QString first = messages.heartbeat().value("request_id").toString();
        const QString second = messages.heartbeat().value("request_id").toString();
        QVERIFY2(form.match(first).hasMatch(), qPrintable(first));
        QVERIFY2(form.match(second).hasMatch(), qPrintable(second));
        QVERIFY(first != second);
    }

    void initialLoadAsksForTheTablesInOrder()
    {
        const QStringList expected{
            "config", "user_general", "client", "shift", "shift_amount", "shift_transaction",
            "finance_category", "menu_category", "menu", "department", "discount",
            "discount_step", "order", "receipt", "order_status", "receipt_item",
            "receipt_fiscal", "payment_type", "receipt_payment", "hall", "table", "barcode",
            "legal_entity", "recipe_change", "recipe_change_to", "recipe_change_to_size",
            "recipe_size", "recipe_item", "recipe", "nomenclature",
            "receipt_item_recipe_change", "recipe_change_group", "recipe_change_group_rule",
            "tap", "keg", "keg_action", "warehouse_writeoff_reason"};
        QCOMPARE(expected.size(), 37);
        const WebSocketMessages messages(m_env.get());
        QCOMPARE(messages.syncTables, expected);
        const QJsonObject request = messages.initDb();
        QCOMPARE(request.value("cmd").toString(), QStringLiteral("initDB"));
        QCOMPARE(request.value("payload").toObject(),
                 (QJsonObject{{"tables", QJsonArray::fromStringList(expected)}}));
    }

    void responseForms_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QJsonObject>("payload");
        QTest::addColumn<QStringList>("keys");
        const QStringList envelope{"cmd", "from", "request_id", "status", "to", "type"};
        const QJsonObject payload{{"kkt", QJsonArray()}};
        QTest::newRow("ok without payload has six keys") << true << QJsonObject() << envelope;
        QTest::newRow("ok with payload") << true << payload << (envelope + QStringList{"payload"});
        QTest::newRow("error drops the payload, keeps both texts even empty")
            << false << payload << (envelope + QStringList{"error_description", "error_message"});
    }

    void responseForms()
    {
        QFETCH(bool, ok);
        QFETCH(QJsonObject, payload);
        QFETCH(QStringList, keys);
        keys.sort();
        const WebSocketMessages messages(m_env.get());
        const QJsonObject response =
            messages.response("initDB", "qu-terminal", "id-1", payload, ok, QString(), QString());
        QCOMPARE(sortedKeys(response), keys);
        QCOMPARE(response.value("type").toString(), QStringLiteral("response"));
        QCOMPARE(response.value("status").toString(), ok ? QStringLiteral("ok") : QStringLiteral("error"));
        QCOMPARE(response.value("to").toString(), QStringLiteral("qu-terminal"));
        QCOMPARE(response.value("from").toString(), QStringLiteral("wt-device-1"));
        QCOMPARE(response.value("request_id").toString(), QStringLiteral("id-1"));
        if (!ok) {
            QVERIFY(response.value("error_message").isString());
            QVERIFY(response.value("error_description").isString());
        }
    }
};

VX4_REGISTER_TEST(TestWebSocketMessages)
#include "tst_websocketmessages.moc"
