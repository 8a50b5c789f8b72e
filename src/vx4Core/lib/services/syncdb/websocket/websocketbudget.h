#pragma once

#include <QAbstractSocket>
#include <QHash>
#include <QObject>
#include <QPointer>

class QWebSocket;

// What the peer server's connections hold in memory, summed over all of
// them: the bytes in each connection's read buffer (a frame waits there
// until it is whole), the frames of a message not yet complete, and the
// bytes queued to send and not yet taken by the network. Each connection is
// capped per message and on what it has unsent; the budget keeps the caps
// from adding up over many connections. When the sum passes it, the
// connection that holds the most is aborted with one log line (not the one
// whose bytes happened to cross the line), until the sum fits again; the
// others keep being served. The frames of a message that Qt abandons leave
// the sum as the connection starts closing, and the connection as a whole
// once its transport is closed or gone (not when only its WebSocket is).
// Lives on the thread of the sockets, the GUI thread.
class WebSocketBudget : public QObject
{
    Q_OBJECT
public:
    WebSocketBudget(quint64 limitBytes, quint64 unsentCapBytes, QObject *parent = nullptr);

    // Counts what `transport` has read and not handed on yet and what it
    // has to send; with `socket`, the WebSocket on it, also the frames of
    // its unfinished message. Watching a transport again only adds the socket.
    void watch(QAbstractSocket *transport, QWebSocket *socket = nullptr);
    // To be called after queuing a message on `socket`: aborts it, with one
    // log line, when its unsent bytes pass the cap, and the largest holder
    // when the sum passes the budget. The aborts take effect once control
    // is back in the event loop, so a caller may go on walking its
    // connection tables.
    void sent(QWebSocket *socket);

    // The TCP socket under `socket`; null when it is not watched.
    QAbstractSocket *transportOf(const QWebSocket *socket) const;

    quint64 held() const;
    quint64 limit() const { return m_limit; }
    void setLimit(quint64 bytes) { m_limit = bytes; }
    quint64 unsentCap() const { return m_unsentCap; }
    void setUnsentCap(quint64 bytes) { m_unsentCap = bytes; }

private:
    // A watched transport, the WebSocket on it and the bytes of its
    // unfinished message. Closing a WebSocket drops every connection of its
    // transport, its `destroyed` among them: the guarded pointer tells when
    // the transport is gone.
    struct Watched
    {
        QPointer<QAbstractSocket> transport;
        QPointer<QWebSocket> socket;
        quint64 unfinished = 0;
    };

    static quint64 heldBy(const Watched &watched);
    void addFrame(QAbstractSocket *transport, qsizetype bytes, bool last);
    // No longer counted: closing, gone, or aborted here.
    void forget(QAbstractSocket *transport);
    // Forgets the transport once it holds nothing any more: closed or gone.
    void forgetIfClosed(QAbstractSocket *transport);
    // Aborts the largest holders while the sum is over the budget.
    void enforce();
    // Forgets the connection and aborts it once back in the event loop.
    void abortLater(const Watched &watched);

    quint64 m_limit;
    quint64 m_unsentCap;
    QHash<QAbstractSocket *, Watched> m_watched;
};
