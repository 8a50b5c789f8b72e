#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>

class QAbstractSocket;
class QWebSocket;

// Tells whether a link that closed with "too much data" (1009) was closed by
// this side, refusing a message or frame of the remote's over its limit, or
// by the remote, refusing one of ours: the close code reads the same both
// ways. This side refuses only while something is arriving: in the middle of
// a message (a frame that was not the last one came), or with a frame's
// bytes still unread behind the header that declared it too large. A remote
// closes between messages, with nothing behind its close. Lives on the
// sockets' thread.
class WebSocketSizeRefusals : public QObject
{
    Q_OBJECT
public:
    explicit WebSocketSizeRefusals(QObject *parent = nullptr);

    // Watches `socket`, which reads through `transport` (may be null).
    void watch(QWebSocket *socket, QAbstractSocket *transport);
    // True when this side closed `socket` for a message or frame too large.
    bool refusedTooLarge(const QWebSocket *socket) const;

private:
    struct Watched
    {
        QPointer<QAbstractSocket> transport;
        bool midMessage = false; // a frame came that was not its message's last
        bool refused = false;
    };

    QHash<const QWebSocket *, Watched> m_watched;
};
