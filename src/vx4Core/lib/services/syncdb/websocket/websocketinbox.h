#pragma once

#include "services/syncdb/websocket/websocketenvelope.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QQueue>
#include <QString>
#include <QThreadPool>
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
// is read at once; a large one waits as Qt handed it over (UTF-16) and is
// taken to UTF-8 and its envelope read on the inbox's own threads (the GUI
// thread does neither, and the jobs of the thread pool are not kept
// waiting), and the messages behind it wait for it, so that no message is
// parsed on the GUI thread and none overtakes another of its connection.
// What waits is counted in the form it is held: twice its characters as
// UTF-16, and once taken from there its UTF-8 (the larger form is freed as
// soon as it is converted); and at what it may cost once admitted, as its
// text with the densest rows a sync carries (see
// WebSocketEnvelope::mostCost), until it is handed on. A sync request is not
// parsed here at all (see WebSocketIncoming). Lives on the thread of the
// sockets, the GUI thread.
class WebSocketInbox : public QObject
{
    Q_OBJECT
public:
    // Up to this many characters a message is read on the GUI thread.
    static constexpr qsizetype SmallChars = 64 * 1024;
    using Deliver = std::function<void(QWebSocket *source, const WebSocketIncoming &incoming)>;
    // What a connection's messages hold while they wait or are read, what
    // they may cost once admitted, and what all of them hold, in the forms
    // they are held.
    using Held = std::function<void(QWebSocket *source, quint64 bytes, quint64 cost, quint64 total)>;

    WebSocketInbox(Deliver deliver, Held held, QObject *parent = nullptr);
    ~WebSocketInbox() override;

    void push(QWebSocket *source, QString text);
    // The connection is gone: what waits is dropped, what is being read is
    // dropped once read; one line says how much.
    void forget(QWebSocket *source);
    // The same for every connection (the peer stops).
    void clear();

    // Read on the calling thread.
    static WebSocketIncoming read(const QString &text);
    static WebSocketIncoming read(QByteArray utf8);
    // Whether `read` parses the whole message (a sync request is not).
    static bool isParsedHere(const WebSocketEnvelope &envelope);

private:
    struct Queue
    {
        QQueue<QString> texts;
        quint64 bytes = 0; // all of its messages, in their forms
        quint64 cost = 0;  // what all of them may cost once admitted
        bool reading = false;
        quint64 readingBytes = 0; // of those, the one being read
        quint64 readingCost = 0;
        quint64 taken = 0;        // messages taken to be read
        quint64 generation = 0;
    };

    void readNext(QWebSocket *source);
    // Hands a message read on a worker on, and gives the heap its parse
    // built back once nothing holds it here any more.
    void deliverLarge(QWebSocket *source, WebSocketIncoming incoming);
    // The message being read is in UTF-8 now, `bytes` of it.
    void converted(QWebSocket *source, quint64 generation, quint64 taken, quint64 bytes);
    void count(Queue &queue, quint64 from, quint64 to);
    void report(QWebSocket *source, const Queue &queue);
    static void logDropped(const char *reason, qsizetype messages, quint64 bytes);

    Deliver m_deliver;
    Held m_held;
    QHash<QWebSocket *, Queue> m_queues;
    quint64 m_generation = 0;
    quint64 m_total = 0;
    // Two: a large message takes about 0.3 s to convert, and connections
    // paused over the memory budget wait for what is converted.
    QThreadPool m_readers;
};
