#pragma once

#include "services/syncdb/websocket/websockettextparts.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QThreadPool>
#include <functional>
#include <memory>

class QWebSocket;
class WebSocketBudget;

// Every message this terminal sends, handed to its connection in the order
// it was sent and counted in the byte budget (see WebSocketBudget::sent).
// On a connection this terminal accepted a text in UTF-8 goes out as one
// unmasked frame (see WebSocketTextFrame). On one it opened, frames must be
// masked: a large text's frames are masked on a worker, where QWebSocket
// would convert the text to UTF-16 and back, copy and mask it on the GUI
// thread (a quarter to half a second for 60 MiB). A text written out
// on a worker (a large answer passed along) is made the same way, and so is
// a text in pieces (a sync passed on), joined only inside its frames; on a
// connection this terminal accepted its pieces go out as they lie. Whatever
// is sent on that connection meanwhile waits behind it, so that no message
// overtakes another or lands inside its frames; the bytes being made count
// in the budget from the start. A large text sent as it is to several
// connections this terminal accepted is one buffer that their queues share,
// and is counted so (see WebSocketBudget::sent). What waits for a connection
// that goes, or when the peer stops, is dropped with one line saying how
// much: a sender this terminal has not answered yet sends it again; a copy
// the master relays was answered "ok" already (the master stored the rows):
// a terminal gets it again when it registers anew (see
// WebSocketUnansweredSyncs), a handheld with its next load. One that
// comes due on a closed connection is dropped as QWebSocket drops what is
// sent on a closed one. Lives on the thread of the sockets, the GUI thread.
class WebSocketOutbox : public QObject
{
    Q_OBJECT
public:
    // From this size a text for an opened link is masked on a worker.
    static constexpr qsizetype LargeBytes = 64 * 1024;
    using Make = std::function<QByteArray()>;

    explicit WebSocketOutbox(WebSocketBudget *budget, QObject *parent = nullptr);
    ~WebSocketOutbox() override;

    // `socket` is a connection this terminal opened.
    void opened(QWebSocket *socket);
    void send(QWebSocket *socket, const QString &text);
    // Counted for `causedBy` when given (the sender of a message passed on).
    void send(QWebSocket *socket, const QByteArray &utf8, QWebSocket *causedBy = nullptr);
    void send(QWebSocket *socket, const WebSocketTextParts &utf8, QWebSocket *causedBy = nullptr);
    // The text that `make` writes on a worker, about `bytes` long, sent in
    // its turn.
    void sendMade(QWebSocket *socket, Make make, quint64 bytes, QWebSocket *causedBy = nullptr);
    // Drops everything that waits (the peer stops).
    void clear();

private:
    struct Outgoing
    {
        enum class Form { Text, Utf8, Parts, Made };
        Form form = Form::Text;
        quint64 id = 0;
        QString text;     // Text: for QWebSocket to write
        QByteArray utf8;  // Utf8
        WebSocketTextParts parts; // Parts: large, for a connection this terminal accepted
        // Made: the text, or its masked frames (`framed`), made on a worker
        // and there once its job has reported back here (`ready`).
        std::shared_ptr<QByteArray> result;
        bool framed = false;
        bool ready = false;
        QPointer<QWebSocket> causedBy;
        quint64 share = 0; // Parts of one whole text written as it is: see WebSocketBudget::shareOf
        quint64 bytes = 0; // as counted in the budget
        quint64 mark = 0;  // counted in the budget until written
    };

    bool isOpened(const QWebSocket *socket) const { return m_opened.contains(socket); }
    // Writes now when nothing waits on the connection, else queues it.
    void enqueue(QWebSocket *socket, Outgoing outgoing, quint64 bytes);
    // Queues what `make` makes on a worker.
    void start(QWebSocket *socket, Make make, bool framed, quint64 bytes, QWebSocket *causedBy);
    // Writes what is ready at the head of the connection's queue.
    void drain(QWebSocket *socket);
    void write(QWebSocket *socket, Outgoing &outgoing);
    // Lets go of the pieces of a text that does not go out.
    static void releaseParts(Outgoing &outgoing);
    // Returns the bytes dropped.
    quint64 drop(QList<Outgoing> &queue);
    static void logDropped(const char *reason, qsizetype messages, quint64 bytes);
    // The job of a made message ended: it goes in its turn, or its result
    // is freed when it was dropped meanwhile.
    void madeReady(QWebSocket *socket, quint64 id, const std::shared_ptr<QByteArray> &result);
    void forget(QObject *socket);

    WebSocketBudget *m_budget; // not owned
    QSet<const QWebSocket *> m_opened;
    QHash<QWebSocket *, QList<Outgoing>> m_queues; // only while something waits
    quint64 m_ids = 0;
    // Masking is quick, but must not wait behind long jobs of the shared pool.
    QThreadPool m_pool;
};
