#pragma once

#include "services/syncdb/websocket/websocketenvelope.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QQueue>
#include <QString>
#include <functional>

class QWebSocket;

// One received message, read far enough to be routed.
struct WebSocketIncoming
{
    WebSocketEnvelope envelope;
    // The whole message, for everything but a sync request: those can be
    // large and are parsed only once admitted, by the job that applies them.
    QJsonObject object;
    QByteArray utf8; // a sync request's text, as it arrived
};

// The messages of each connection, read in the order they came. A small one
// is read at once; a large one is taken to UTF-8 at once (half the memory of
// the text Qt hands over, which goes then) and its envelope read on the
// thread pool, and the messages behind it wait for it, so that no message
// is parsed on the GUI thread and none overtakes another of its connection.
// A sync request is not parsed here at all (see WebSocketIncoming). Lives
// on the thread of the sockets, the GUI thread.
class WebSocketInbox : public QObject
{
    Q_OBJECT
public:
    // Up to this many characters a message is read on the GUI thread.
    static constexpr qsizetype SmallChars = 64 * 1024;
    using Deliver = std::function<void(QWebSocket *source, const WebSocketIncoming &incoming)>;
    // What a connection's messages hold while they wait or are read, and
    // what all of them hold.
    using Held = std::function<void(QWebSocket *source, quint64 bytes, quint64 total)>;

    WebSocketInbox(Deliver deliver, Held held, QObject *parent = nullptr);

    void push(QWebSocket *source, QString text);
    // The connection is gone: what waits is dropped, what is being read is
    // dropped once read; one line says how much.
    void forget(QWebSocket *source);
    // The same for every connection (the peer stops).
    void clear();

    // Read on the calling thread.
    static WebSocketIncoming read(const QString &text);
    static WebSocketIncoming read(QByteArray utf8);

private:
    struct Queue
    {
        QQueue<QByteArray> texts;
        quint64 bytes = 0;
        bool reading = false;
        quint64 generation = 0;
    };

    void readNext(QWebSocket *source);
    void report(QWebSocket *source, const Queue &queue);
    static void logDropped(const char *reason, qsizetype messages, quint64 bytes);

    Deliver m_deliver;
    Held m_held;
    QHash<QWebSocket *, Queue> m_queues;
    quint64 m_generation = 0;
    quint64 m_total = 0;
};
