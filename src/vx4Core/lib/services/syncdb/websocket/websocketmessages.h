#pragma once

#include "entities/sync.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

class AppEnv;

// Builds the request and response messages that terminals and waiter
// handhelds exchange over their WebSocket links. Every request carries a new
// "request_id" and the sender's identity in "from"; a response repeats the
// request's id and is addressed ("to") to its sender.
class WebSocketMessages
{
public:
    explicit WebSocketMessages(AppEnv *env);

    QJsonObject heartbeat() const;
    // Asks for the tables of `syncTables`, in that order.
    QJsonObject initDb() const;
    // Hands over changed rows: table name to an array of row objects.
    QJsonObject sync(const QJsonObject &data) const;
    // The "data" of a sync request for journal rows: each row's body, its
    // "updated_by" set to the row's author, under the row's table in row
    // order. `uuids` gets the rows' own uuids, to mark them sent later.
    static QJsonObject syncData(const QList<Sync> &rows, QStringList *uuids);
    QJsonObject runFlow(const QString &flowName, const QJsonObject &args) const;
    // "payload" only when ok and not empty; both error texts only when not ok.
    QJsonObject response(const QString &cmd, const QString &to, const QString &requestId,
                         const QJsonObject &payload, bool ok, const QString &errorDescription,
                         const QString &errorMessage) const;

    // "<short application name>-<device uuid>", read anew at each call.
    QString identity() const;

    // A request refused for room is answered "error" with busyMessage(),
    // and a description that says whose room was full: the sending device's
    // own (its requests in work, or what it holds) or the whole terminal's
    // (its work account, or the bytes it has queued to send).
    static QString busyMessage();
    static QString deviceBusyText();
    static QString terminalBusyText();

    AppEnv *env; // not owned
    // The tables a handheld loads from its terminal, in the order asked.
    QStringList syncTables;

    static const QString TYPE;
    static const QString TYPE_REQUEST;
    static const QString TYPE_RESPONSE;
    static const QString REQUEST_ID;
    static const QString FROM;
    static const QString TO;
    // A sync a terminal passes on to its master for one of its handhelds
    // names that device here; "from" stays the terminal, so any master
    // answers it by name on the terminal's link.
    static const QString DEVICE;
    static const QString CMD;
    static const QString CMD_HEARTBEAT;
    static const QString CMD_INIT_DB;
    static const QString CMD_SYNC;
    static const QString CMD_RUN_FLOW;
    static const QString PAYLOAD;
    static const QString TABLES;
    static const QString DATA;
    static const QString FLOW_NAME;
    static const QString ARGS;
    static const QString STATUS;
    static const QString STATUS_OK;
    static const QString STATUS_ERROR;
    static const QString ERROR_MESSAGE;
    static const QString ERROR_DESCRIPTION;

private:
    QJsonObject request(const QString &cmd) const;
};
