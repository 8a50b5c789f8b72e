#pragma once

#include "services/syncdb/websocket/websocketenvelope.h"
#include "services/syncdb/websocket/websocketmessages.h"
#include "services/syncdb/websocket/websockettextparts.h"

#include <QElapsedTimer>
#include <QFuture>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

class AppEnv;
class QWebSocket;

// The "sync" requests that a terminal which is not the master passes on to
// its master: a handheld's, or one from a terminal that takes this one for
// the master. Only the master journals rows for the server, so only its
// answer may tell the sender that they are safe. Each request goes out
// under this terminal's own "request_id" and "from", the rows unchanged, and
// the device it comes from in a key of its own, so any master answers it by
// name on this link, and one that counts slots by device counts it for that
// device; the sender gets the master's result under its own request id,
// or "error" when there is no master link, the link goes or is replaced,
// or no answer comes within a
// bound sized to what the master may store before it: the master answers
// once it stored the rows, and stores every received batch in one writer
// turn, so a small sync may wait behind all it admitted from its own
// handhelds (up to its whole work account). The master link's liveness is
// the mesh's pings; the bound only ends a wait that nothing else would.
// Its clock stops while this terminal holds the link back (the answer
// waits unread behind what came on it). Only the link a request went out on
// can answer it. Lives on the GUI thread with the peer mesh.
class WebSocketSyncRelay : public QObject
{
    Q_OBJECT
public:
    // The bound: this much, and this much more per MiB of this sync and of
    // the most the master may have admitted to store ahead of it: its work
    // account (768 MiB) holds about 70 MiB of the densest rows, the slowest
    // to store per byte. A one-row sync waits at most 4 minutes, one of
    // 64 MiB about 7, well within the 10 minutes a repeat of it is known.
    static constexpr int AnswerTimeoutMs = 30000;
    static constexpr int AnswerMsPerMiB = 3000;
    static constexpr int MasterAheadMiB = 70;
    // How long a sync of `bytes` may wait for its answer: `ms`, and
    // `msPerMiB` more per MiB of it and of what may be stored before it.
    static qint64 answerBoundMs(quint64 bytes, int ms, int msPerMiB)
    {
        return ms + qint64(msPerMiB) * qint64((bytes >> 20) + MasterAheadMiB);
    }
    // How a text goes out on a connection: the mesh's own way of sending,
    // counting the bytes for `causedBy` when given.
    using Sender = std::function<void(QWebSocket *socket, const WebSocketTextParts &utf8, QWebSocket *causedBy)>;

    WebSocketSyncRelay(AppEnv *env, Sender send, QObject *parent = nullptr);

    // Sends the rows of the request `utf8`, which arrived on `source` from
    // `device`, to the master over `masterLink`; with no link, answers
    // "error" at once.
    // Its "payload" goes on as it stands, never parsed, nor copied here. The
    // future ends once the sender is answered (or the request forgotten), so
    // the mesh counts a passed-on sync as work of its connection until then.
    QFuture<void> passOn(QWebSocket *source, const WebSocketEnvelope &envelope, const QByteArray &utf8,
                         QWebSocket *masterLink, const QString &device);
    // A response that arrived on `link`. True when it answers a request
    // passed on here: taken from the link it went out on when the master
    // gives it in its own name (`ownName`; one it forwards in another's is
    // not its answer), ignored with one log line from any other link.
    bool takeAnswer(QWebSocket *link, const QJsonObject &response, bool ownName);
    // `link` is gone, or replaced: what went out on it is answered "error".
    void linkLost(QWebSocket *link);
    // Forgets every request without answering: the mesh stops.
    void clear();

    void setAnswerTimeout(int ms, int msPerMiB = AnswerMsPerMiB)
    {
        m_answerTimeoutMs = ms;
        m_answerMsPerMiB = msPerMiB;
    }
    // Whether this terminal holds `link` back now (reads nothing from it):
    // the wait of what went out on it does not count meanwhile.
    void setHeldCheck(std::function<bool(const QWebSocket *link)> held) { m_held = std::move(held); }
    // This terminal's request ids still awaiting the master's answer.
    QStringList awaitedIds() const { return m_passedOn.keys(); }

Q_SIGNALS:
    // The sender of a passed-on request is about to be answered: how.
    void answered(QString senderRequestId, bool ok, QString errorDescription, QString errorMessage);

private:
    struct PassedOn
    {
        QPointer<QWebSocket> source; // where the sender is answered
        QString senderId;            // the request's "from"
        QString senderRequestId;
        QPointer<QWebSocket> link;   // where it went; null once released
        std::shared_ptr<QPromise<void>> done;
        qint64 boundMs = 0;  // how long it may wait, the link not held
        qint64 waitedMs = 0; // how long it waited so
    };

    void answer(const PassedOn &passed, bool ok, const QString &errorDescription,
                const QString &errorMessage);
    void fail(const PassedOn &passed, const char *reason, const QString &errorMessage);
    // Counts the time since the last tick for every request whose link is
    // not held back, and answers those past their bound.
    void tick();
    // Awaits the master's answer to `ownText`, sent as `ownId`.
    QFuture<void> send(const PassedOn &passed, const QString &ownId, const WebSocketTextParts &ownText);

    WebSocketMessages m_messages;
    Sender m_send;
    QHash<QString, PassedOn> m_passedOn; // by this terminal's own request id
    int m_answerTimeoutMs = AnswerTimeoutMs;
    int m_answerMsPerMiB = AnswerMsPerMiB;
    std::function<bool(const QWebSocket *)> m_held;
    QTimer m_tick;          // while any request waits
    QElapsedTimer m_clock;  // since the last tick
};
