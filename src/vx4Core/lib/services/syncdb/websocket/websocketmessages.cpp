#include "websocketmessages.h"

#include "appcore/appenv.h"

#include <QCoreApplication>
#include <QHash>
#include <QJsonArray>
#include <QUuid>

const QString WebSocketMessages::TYPE = QStringLiteral("type");
const QString WebSocketMessages::TYPE_REQUEST = QStringLiteral("request");
const QString WebSocketMessages::TYPE_RESPONSE = QStringLiteral("response");
const QString WebSocketMessages::REQUEST_ID = QStringLiteral("request_id");
const QString WebSocketMessages::FROM = QStringLiteral("from");
const QString WebSocketMessages::TO = QStringLiteral("to");
const QString WebSocketMessages::DEVICE = QStringLiteral("device");
const QString WebSocketMessages::CMD = QStringLiteral("cmd");
const QString WebSocketMessages::CMD_HEARTBEAT = QStringLiteral("heartbeat");
const QString WebSocketMessages::CMD_INIT_DB = QStringLiteral("initDB");
const QString WebSocketMessages::CMD_SYNC = QStringLiteral("sync");
const QString WebSocketMessages::CMD_RUN_FLOW = QStringLiteral("runFlow");
const QString WebSocketMessages::PAYLOAD = QStringLiteral("payload");
const QString WebSocketMessages::TABLES = QStringLiteral("tables");
const QString WebSocketMessages::DATA = QStringLiteral("data");
const QString WebSocketMessages::FLOW_NAME = QStringLiteral("flow_name");
const QString WebSocketMessages::ARGS = QStringLiteral("args");
const QString WebSocketMessages::STATUS = QStringLiteral("status");
const QString WebSocketMessages::STATUS_OK = QStringLiteral("ok");
const QString WebSocketMessages::STATUS_ERROR = QStringLiteral("error");
const QString WebSocketMessages::ERROR_MESSAGE = QStringLiteral("error_message");
const QString WebSocketMessages::ERROR_DESCRIPTION = QStringLiteral("error_description");

WebSocketMessages::WebSocketMessages(AppEnv *env)
    : env(env),
      syncTables({
          QStringLiteral("config"),
          QStringLiteral("user_general"),
          QStringLiteral("client"),
          QStringLiteral("shift"),
          QStringLiteral("shift_amount"),
          QStringLiteral("shift_transaction"),
          QStringLiteral("finance_category"),
          QStringLiteral("menu_category"),
          QStringLiteral("menu"),
          QStringLiteral("department"),
          QStringLiteral("discount"),
          QStringLiteral("discount_step"),
          QStringLiteral("order"),
          QStringLiteral("receipt"),
          QStringLiteral("order_status"),
          QStringLiteral("receipt_item"),
          QStringLiteral("receipt_fiscal"),
          QStringLiteral("payment_type"),
          QStringLiteral("receipt_payment"),
          QStringLiteral("hall"),
          QStringLiteral("table"),
          QStringLiteral("barcode"),
          QStringLiteral("legal_entity"),
          QStringLiteral("recipe_change"),
          QStringLiteral("recipe_change_to"),
          QStringLiteral("recipe_change_to_size"),
          QStringLiteral("recipe_size"),
          QStringLiteral("recipe_item"),
          QStringLiteral("recipe"),
          QStringLiteral("nomenclature"),
          QStringLiteral("receipt_item_recipe_change"),
          QStringLiteral("recipe_change_group"),
          QStringLiteral("recipe_change_group_rule"),
          QStringLiteral("tap"),
          QStringLiteral("keg"),
          QStringLiteral("keg_action"),
          QStringLiteral("warehouse_writeoff_reason"),
      })
{
}

QString WebSocketMessages::identity() const
{
    return QStringLiteral("%1-%2").arg(env->shortAppName.get(), env->deviceUuid.get());
}

QJsonObject WebSocketMessages::request(const QString &cmd) const
{
    return {
        {TYPE, TYPE_REQUEST},
        {REQUEST_ID, QUuid::createUuid().toString(QUuid::WithoutBraces)},
        {FROM, identity()},
        {CMD, cmd},
    };
}

QJsonObject WebSocketMessages::heartbeat() const
{
    return request(CMD_HEARTBEAT);
}

QJsonObject WebSocketMessages::initDb() const
{
    QJsonObject message = request(CMD_INIT_DB);
    message.insert(PAYLOAD, QJsonObject{{TABLES, QJsonArray::fromStringList(syncTables)}});
    return message;
}

QJsonObject WebSocketMessages::sync(const QJsonObject &data) const
{
    QJsonObject message = request(CMD_SYNC);
    message.insert(PAYLOAD, QJsonObject{{DATA, data}});
    return message;
}

QJsonObject WebSocketMessages::syncData(const QList<Sync> &rows, QStringList *uuids)
{
    QHash<QString, QJsonArray> tables;
    for (const Sync &row : rows) {
        uuids->append(row.uuid);
        QJsonObject body = row.body;
        body.insert(QStringLiteral("updated_by"), row.updated_by);
        tables[row.name].append(body);
    }
    QJsonObject data;
    for (auto it = tables.constBegin(); it != tables.constEnd(); ++it)
        data.insert(it.key(), it.value());
    return data;
}

QJsonObject WebSocketMessages::runFlow(const QString &flowName, const QJsonObject &args) const
{
    QJsonObject message = request(CMD_RUN_FLOW);
    message.insert(FLOW_NAME, flowName);
    message.insert(ARGS, args);
    return message;
}

QJsonObject WebSocketMessages::response(const QString &cmd, const QString &to,
                                        const QString &requestId, const QJsonObject &payload,
                                        bool ok, const QString &errorDescription,
                                        const QString &errorMessage) const
{
    QJsonObject message{
        {TYPE, TYPE_RESPONSE},
        {CMD, cmd},
        {REQUEST_ID, requestId},
        {STATUS, ok ? STATUS_OK : STATUS_ERROR},
        {TO, to},
        {FROM, identity()},
    };
    if (ok) {
        if (!payload.isEmpty())
            message.insert(PAYLOAD, payload);
    } else {
        message.insert(ERROR_DESCRIPTION, errorDescription);
        message.insert(ERROR_MESSAGE, errorMessage);
    }
    return message;
}

QString WebSocketMessages::busyMessage()
{
    return QCoreApplication::translate("WebSocketPeer", "Терминал занят, повторите позже");
}

QString WebSocketMessages::deviceBusyText()
{
    return QCoreApplication::translate("WebSocketPeer", "Слишком много запросов с этого устройства");
}

QString WebSocketMessages::terminalBusyText()
{
    return QCoreApplication::translate("WebSocketPeer", "Терминал обрабатывает слишком много данных");
}
