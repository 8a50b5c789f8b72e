#include "websocketinitdbtext.h"

#include "appcore/configs/configsecrets.h"
#include "services/syncdb/websocket/websocketmessages.h"
#include "shared/asyncsqlquery.h"
#include "shared/dbconnectionregistry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <map>
#include <memory>

namespace {
// A handheld gets the point's configuration without its secrets: it runs
// none of the services they open (MQTT, remote control, marking codes, age
// checks); those stay on the terminal.
void initDbWithoutSecrets(QJsonObject &configRow)
{
    const QString key = QStringLiteral("key");
    const QString value = QStringLiteral("value");
    const QString name = configRow.value(key).toString();
    const QJsonValue stored = configRow.value(value);
    if (stored.isString())
        configRow.insert(value, ConfigSecrets::withoutSecrets(name, stored.toString()));
    else if (!stored.isNull() && ConfigSecrets::isSecretName(name))
        configRow.insert(value, QStringLiteral("{}"));
}

QByteArray initDbCompact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}
}

WebSocketInitDbText::Result WebSocketInitDbText::write(const QList<QPair<QString, QString>> &tables,
                                                       const QJsonObject &envelope, const Room &room)
{
    using M = WebSocketMessages;
    Result result;
    // An answer without tables carries no "payload", as every response.
    if (tables.isEmpty()) {
        result.text = initDbCompact(envelope);
        return result;
    }
    // Every statement runs before any row is written, in the order asked:
    // the first that fails is the one reported, as when each table was read
    // whole in turn. Under a repeated name the last read counts.
    QSqlDatabase db = DbConnectionRegistry::instance()->database();
    struct Read
    {
        QString table;
        std::unique_ptr<QSqlQuery> query;
    };
    // In the order of the answer's keys: only served names get this far
    // (any other reads as no table and fails), plain ASCII, which the
    // answer object sorts the same way.
    std::map<QString, Read> reads;
    for (const auto &[name, table] : tables) {
        auto query = std::make_unique<QSqlQuery>(db);
        query->setForwardOnly(true);
        if (!query->exec(QStringLiteral("SELECT * FROM `%1`").arg(table))) {
            result.outcome = Result::Failed;
            result.failedTable = table;
            result.error = query->lastError().text();
            return result;
        }
        reads[name] = Read{table, std::move(query)};
    }

    // The answer's keys are sorted, "payload" among them: the tables go
    // where the envelope written with an empty payload holds its braces.
    QJsonObject withPayload = envelope;
    withPayload.insert(M::PAYLOAD, QJsonObject());
    const QByteArray outer = initDbCompact(withPayload);
    const QByteArray opening = '"' + M::PAYLOAD.toUtf8() + "\":{";
    const qsizetype at = outer.indexOf(opening + '}') + opening.size();

    QByteArray &text = result.text;
    quint64 given = 0;
    // Appends unless the room for it is refused.
    const auto append = [&](const QByteArray &piece) {
        while (room && quint64(text.size() + piece.size()) > given) {
            if (!room(RoomStep))
                return false;
            given += RoomStep;
        }
        text += piece;
        return true;
    };
    const auto noRoom = [] {
        Result refused;
        refused.outcome = Result::NoRoom;
        return refused;
    };
    if (!append(outer.left(at)))
        return noRoom();
    bool firstTable = true;
    for (auto &[name, read] : reads) {
        // The key as the writer quotes it, and the array opened: "name":[
        QByteArray opened = initDbCompact(QJsonObject{{name, QJsonArray()}}).chopped(2).mid(1);
        if ((!firstTable && !append(QByteArrayLiteral(","))) || !append(opened))
            return noRoom();
        firstTable = false;
        QSqlQuery &query = *read.query;
        const QSqlRecord record = query.record();
        QStringList columns;
        for (int i = 0; i < record.count(); ++i)
            columns.append(record.fieldName(i));
        const bool config = read.table == QLatin1String("config");
        bool firstRow = true;
        while (AsyncSQLQuery::nextRow(query)) {
            QJsonObject row;
            for (int i = 0; i < columns.size(); ++i) {
                const QVariant value = query.value(i);
                row.insert(columns.at(i), value.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue::fromVariant(value));
            }
            if (config)
                initDbWithoutSecrets(row);
            if ((!firstRow && !append(QByteArrayLiteral(","))) || !append(initDbCompact(row)))
                return noRoom();
            firstRow = false;
        }
        read.query.reset(); // its statement ends before the next one is stepped
        if (!append(QByteArrayLiteral("]")))
            return noRoom();
    }
    if (!append(outer.mid(at)))
        return noRoom();
    return result;
}
