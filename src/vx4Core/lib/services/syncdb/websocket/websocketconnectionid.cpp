#include "websocketconnectionid.h"

#include <QObject>
#include <QVariant>
#include <atomic>

namespace {
constexpr char ConnectionIdProperty[] = "vx4ConnectionId";
std::atomic<quint64> connectionIdsGiven{0};
}

quint64 WebSocketConnectionId::of(const QObject *connection)
{
    if (!connection)
        return 0;
    const QVariant given = connection->property(ConnectionIdProperty);
    if (given.isValid())
        return given.toULongLong();
    const quint64 id = ++connectionIdsGiven;
    // Kept on the object itself: it goes with it, and no table of live
    // connections has to follow their ends.
    const_cast<QObject *>(connection)->setProperty(ConnectionIdProperty, id);
    return id;
}
