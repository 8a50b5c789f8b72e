#pragma once

#include "appcore/appenv.h"
#include "entities/sync.h"
#include "fakeserver.h"

#include <QJsonObject>
#include <QList>
#include <QString>

// Requests waiting in the `http_sync` journal to be replayed against the
// server: `count` order posts "<prefix>-<n>", numbered from 1 by the body's
// "n", and how often the server received each.
namespace WaitingRequests {

inline QList<Sync> rows(int count, const QString &prefix)
{
    QList<Sync> rows;
    for (int n = 1; n <= count; ++n) {
        Sync row;
        row.uuid = QStringLiteral("%1-%2").arg(prefix).arg(n);
        row.entity_uuid = row.uuid;
        row.name = QStringLiteral("orders");
        row.body = QJsonObject{{"type_operation", "post"}, {"n", n}};
        rows << row;
    }
    return rows;
}

// The server takes `ms` to answer each of them.
inline void answerAfter(FakeServer &server, int ms)
{
    server.route("POST", QStringLiteral("/terminal/v1/orders"), [ms](const FakeRequest &) {
        return FakeResponse::json(QJsonObject{{"status", "ok"}}).delayed(ms);
    });
}

// The environment of a core talks to the server installed as proxy.
inline void pointAtStandIn(AppEnv &env)
{
    env.serverHost.set(QStringLiteral("vx.test"));
    env.useHttps.set(false);
    env.isOnline.set(true);
}

inline int received(const FakeServer &server, int n)
{
    int count = 0;
    for (const FakeRequest &request : server.requests(QStringLiteral("/terminal/v1/orders")))
        count += request.json().object().value(QLatin1String("n")).toInt() == n;
    return count;
}

} // namespace WaitingRequests
