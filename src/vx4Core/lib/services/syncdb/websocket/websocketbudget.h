#pragma once

#include <QAbstractSocket>
#include <QHash>
#include <QObject>
#include <QPointer>

class QWebSocket;

// What the peer server's connections hold between arriving and being
// handled, summed over all of them: the bytes in each connection's read
// buffer (a frame waits there until it is whole) and the frames of a
// message not yet complete. Each connection is capped per message; this
// keeps the caps from adding up over many connections. The connection whose
// bytes take the sum over the budget is aborted with one log line; the
// others keep being served. Lives on the thread of the sockets, the GUI
// thread.
class WebSocketBudget : public QObject
{
    Q_OBJECT
public:
    explicit WebSocketBudget(quint64 limitBytes, QObject *parent = nullptr);

    // Counts what `transport` has read and not handed on yet; with
    // `socket`, the WebSocket reading from it, also the frames of its
    // unfinished message. Watching a transport again only adds the socket.
    void watch(QAbstractSocket *transport, QWebSocket *socket = nullptr);

    quint64 held() const;
    quint64 limit() const { return m_limit; }
    void setLimit(quint64 bytes) { m_limit = bytes; }

private:
    void addFrame(QAbstractSocket *transport, qsizetype bytes, bool last);
    // Aborts `transport` when the sum is over the budget.
    void check(QAbstractSocket *transport);

    // A watched transport and the bytes of its unfinished message. Closing a
    // WebSocket drops every connection of its transport, its `destroyed`
    // among them: the guarded pointer tells when the transport is gone.
    struct Watched
    {
        QPointer<QAbstractSocket> transport;
        quint64 unfinished = 0;
    };

    quint64 m_limit;
    QHash<QAbstractSocket *, Watched> m_watched;
};
