#include "pointterminalconfig.h"

#include "appcore/configs/configjson.h"

using namespace ConfigJson;

PointTerminalConfig::PointTerminalConfig(const QJsonArray &json)
{
    for (const QJsonValue &element : json) {
        const QJsonObject object = element.toObject();
        PointTerminal terminal;
        terminal.terminal_user_id = readInt(object, QStringLiteral("terminal_user_id"), -1);
        terminal.type = readString(object, QStringLiteral("type"));
        terminal.name = readString(object, QStringLiteral("name"));
        terminals.append(terminal);
    }
}

QString PointTerminalConfig::key() const
{
    return QStringLiteral("point-terminal-config");
}

QJsonObject PointTerminalConfig::toJson() const
{
    QJsonObject json;
    for (const PointTerminal &terminal : terminals) {
        json.insert(QString::number(terminal.terminal_user_id),
                    QJsonObject {
                        {QStringLiteral("terminal_user_id"), terminal.terminal_user_id},
                        {QStringLiteral("type"), terminal.type},
                        {QStringLiteral("name"), terminal.name},
                    });
    }
    return json;
}
