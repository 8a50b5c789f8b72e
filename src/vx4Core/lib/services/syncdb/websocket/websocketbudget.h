#pragma once

#include <QAbstractSocket>
#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QWebSocket;

// What the peer server's connections hold in memory, summed over all of
// them: the bytes in each connection's read buffer (a frame waits there
// until it is whole), the frames of a message not yet complete, and the
// bytes queued to send and not yet taken by the network (messages that
// arrived whole and wait to be read are the account's: WebSocketAccount).
// Bytes that one connection's message caused to be queued to others (the
// master passing a sync on to everyone) count for that connection, the
// sender, until the others have taken them: a flood is the sender's, not
// its readers'. Each connection is capped per message and on what it has
// unsent; the budget keeps the caps from adding up over many connections.
//
// Bytes arriving are held back, not refused: when the sum passes the
// budget, every connection with a message arriving is paused (its socket
// reads no more, and TCP holds its sender) but the one whose message began
// first, which goes on until it is whole and leaves the sum (that one too
// while messages that arrived whole wait to be read: they leave the sum by
// themselves); the paused ones go on in the order their messages began
// (those marked first in line before the others), one as soon as the sum
// is back within the budget, so that every message arrives whole in the
// end and is answered. Paused messages therefore never hold the budget for
// good: the oldest one always reads once nothing waits. One that reads and
// receives nothing for a while as others wait (its sender stopped in the
// middle of a message) is aborted with one log line. A connection marked
// exempt (the link to this terminal's master) is never paused nor aborted
// here. A connection may also be held back by its owner (its messages wait
// unread elsewhere, or what came on it is not stored yet), whatever the sum,
// the link to this terminal's master too.
//
// A message's frames being made ready to send on a worker (masked for a
// link this terminal opened) count as queued to send from the moment they
// are started: the copy is memory before the socket has it. One text queued
// to several connections as it is (slices of the same buffer, on links this
// terminal accepted) is memory once: it counts once for its sender, whole,
// until the last of them has taken it; a copy made for one counts for each.
//
// Bytes queued to send are not held back that way: when they alone pass
// the budget, the connection that holds the most of them is aborted with
// one log line, until the rest fits (the peer admits a message only when
// the copies it would queue fit beside those, so this is left for what
// nothing admits). A reader is judged by its unsent cap
// only after it had the chance to drain: it is aborted when it stays over
// the cap through a whole check without taking a byte, unless it is marked
// patient (another terminal, which holds its link back while it stores what
// came on it; whether it is still there is told by its pings). The frames
// of a message that Qt abandons leave the sum as the connection starts closing,
// and the connection as a whole once its transport is closed or gone (not
// when only its WebSocket is). Lives on the thread of the sockets, the GUI
// thread.
class WebSocketBudget : public QObject
{
    Q_OBJECT
public:
    WebSocketBudget(quint64 limitBytes, quint64 unsentCapBytes, QObject *parent = nullptr);

    // Counts what `transport` has read and not handed on yet and what it
    // has to send; with `socket`, the WebSocket on it, also the frames of
    // its unfinished message. Watching a transport again only adds the socket.
    void watch(QAbstractSocket *transport, QWebSocket *socket = nullptr);
    // What `socket` has queued to send now; taken before queuing a message.
    qint64 unsent(const QWebSocket *socket) const;
    // To be called after queuing a message on `socket`, with what it had
    // queued before: the bytes added count for `causedBy` when given (the
    // sender of a message passed on), else for `socket`; with a `share`
    // (see shareOf), once for all the connections that share that text.
    // Aborts the largest holder when the sum passes the budget, and has
    // `socket` judged by its cap at the next checks when it is over it. The aborts take effect
    // once control is back in the event loop, so a caller may go on walking
    // its connection tables.
    void sent(QWebSocket *socket, qint64 before, QWebSocket *causedBy = nullptr, quint64 share = 0);
    // Bytes being made ready for `socket` off this thread (a message's
    // frames being masked): they count as queued to it, for `causedBy` when
    // given, from now until `prepared` is called with the returned mark,
    // right before they are queued and `sent` counts them. 0 when `socket`
    // is not watched (nothing to count).
    quint64 preparing(QWebSocket *socket, quint64 bytes, QWebSocket *causedBy = nullptr, quint64 share = 0);
    void prepared(quint64 mark);
    // Never paused, nor chosen to be aborted over the budget.
    void setExempt(QWebSocket *socket, bool exempt);
    // Messages that arrived whole and wait to be read (the account's, see
    // WebSocketAccount): not held here, but still in memory, so paused
    // connections go on only once the sum with them fits, and while it does
    // not, none goes on before they are read.
    void setWaiting(quint64 bytes);
    // Its messages go before those of the others in the line of paused
    // ones (a link that must not wait long).
    void setFirstInLine(QWebSocket *socket, bool first);
    // Why a connection's owner holds it back.
    enum Hold : quint8 {
        TooManyWaiting = 1, // its messages wait to be read
        NotStored = 2,      // what came on it waits to be stored
    };
    // Holds `socket` paused for `why`, whatever the sum, until released
    // for every reason; it goes on then in its turn.
    void holdBack(QWebSocket *socket, bool held, Hold why = TooManyWaiting);
    // Not closed at its unsent cap (see above).
    void setPatient(QWebSocket *socket, bool patient);
    // While not paused, `socket` takes at most `bytes` from the network at
    // a time (0: all there is), so that its owner, who holds it back once
    // what came on it is too much, finds little more read already: a link
    // whose sender streams faster than it is stored is otherwise read as
    // far as the kernel buffered it (tens of MiB). Qt takes a frame in only
    // once it is whole: while the buffer is full with part of a larger one,
    // it may read twice as much, until that frame is in.
    void setReadAhead(QWebSocket *socket, qint64 bytes);
    // When bytes last came from its remote, on a clock of its own; -1 when
    // it is not watched.
    qint64 heardAt(const QWebSocket *socket) const;
    // The bytes of every message queued to `socket` so far (its control
    // frames not counted); 0 when it is not watched.
    quint64 queuedEver(const QWebSocket *socket) const;
    // The bytes its transport has handed to the network so far, frames and
    // all; 0 when it is not watched.
    quint64 takenEver(const QWebSocket *socket) const;
    // Whether anything queued to it waits here, or is being made ready for
    // it, rather than having been taken by the network.
    bool hasUnsent(const QWebSocket *socket) const;
    // Reads nothing now: over the budget, or held back.
    bool isPaused(const QWebSocket *socket) const;
    // Paused, or bytes of its message in progress came within the stall
    // time: heard from, though no frame of it may have come whole for long.
    bool isReceiving(const QWebSocket *socket) const;

    // The TCP socket under `socket`; null when it is not watched.
    QAbstractSocket *transportOf(const QWebSocket *socket) const;

    quint64 held() const;
    // Bytes queued to send over all connections, as the budget counts them
    // when it looks for the largest holder to close.
    quint64 queuedToSend() const;
    // Whether `bytes` more may be queued to send without passing the budget
    // (past it, the largest holder of unsent bytes is closed).
    bool hasRoomToSend(quint64 bytes) const { return queuedToSend() + bytes <= m_limit; }
    // What `socket` holds, as the budget counts it; 0 when not watched.
    quint64 heldBy(const QWebSocket *socket) const;
    // Of that, what its messages caused to be queued to others.
    quint64 causedBy(const QWebSocket *socket) const;
    // How often a reader over its cap is looked at.
    static constexpr int DrainCheckMs = 1000;
    // What tells one text queued without a copy to several connections.
    static quint64 shareOf(const QByteArray &text) { return quint64(quintptr(text.constData())); }
    void setDrainCheck(int ms) { m_drainTimer.setInterval(ms); }
    // How long a connection that may read, while others wait paused, may
    // receive nothing before it is aborted: as long as Qt itself waits for
    // the rest of a frame.
    static constexpr int StallMs = 5000;
    void setStallMs(int ms) { m_stallMs = ms; }
    quint64 limit() const { return m_limit; }
    void setLimit(quint64 bytes) { m_limit = bytes; }
    quint64 unsentCap() const { return m_unsentCap; }
    void setUnsentCap(quint64 bytes) { m_unsentCap = bytes; }

private:
    // A watched transport, the WebSocket on it and the bytes of its
    // unfinished message. Closing a WebSocket drops every connection of its
    // transport, its `destroyed` among them: the guarded pointer tells when
    // the transport is gone.
    // Bytes queued to a connection that another one caused.
    struct Owed
    {
        quint64 bytes = 0;
        QAbstractSocket *owner = nullptr; // compared only; null for its own
        quint64 share = 0;                // its text shared with others; 0 none
    };
    struct Preparing
    {
        quint64 mark = 0;
        quint64 bytes = 0;
        QAbstractSocket *owner = nullptr; // compared only; null for its own
        quint64 share = 0;
    };
    // A text queued to several connections for one sender: counted once
    // for it, at its largest, while any of them still holds it.
    struct Share
    {
        quint64 bytes = 0;
        QAbstractSocket *owner = nullptr; // compared only
        int holders = 0;
    };
    struct Watched
    {
        QPointer<QAbstractSocket> transport;
        QPointer<QWebSocket> socket;
        quint64 unfinished = 0;
        quint64 caused = 0;       // queued to others for this one's messages
        quint64 owedToOthers = 0; // of its own unsent bytes, caused by others
        QList<Owed> owed;         // its unsent bytes in the order queued
        QList<Preparing> preparing; // bytes being made ready for it
        quint64 preparingOwn = 0;   // of those, its own
        quint64 written = 0;      // taken by the network since the last check
        quint64 queuedEver = 0;   // messages queued to it, ever
        quint64 takenEver = 0;    // taken by the network, ever
        bool overCap = false;     // over its cap at the last check
        bool exempt = false;
        bool firstInLine = false;
        // When its message in progress began, in order; 0 when none is.
        quint64 arrival = 0;
        bool paused = false;       // over the budget, not its turn
        quint8 heldBack = 0;       // by its owner, for these Hold reasons
        bool patient = false;
        qint64 readAhead = 0;      // what its socket may read at a time; 0 all
        qint64 frameRoom = 0;      // more, for a frame larger than that
        bool capped = false;       // its socket reads no more
        qint64 cappedAt = 0;       // m_clock's time
        qint64 heardAt = 0;        // m_clock's time of its last bytes
    };

    static quint64 heldBy(const Watched &watched);
    // Received and not handed on: its read buffer and unfinished frames.
    static quint64 incomingOf(const Watched &watched);
    // Queued to send, its own and what it caused to be queued to others.
    static quint64 outgoingOf(const Watched &watched);
    void addFrame(QAbstractSocket *transport, qsizetype bytes, bool last);
    // `transport` handed `bytes` to the network: what others caused is
    // taken off their count first come, first served.
    void written(QAbstractSocket *transport, qint64 bytes);
    void checkDrained();
    // What the connection's unsent bytes owe to others goes back to them.
    void settleOwed(Watched &watched);
    // `bytes` that `owner` caused to be queued to another are no longer.
    void uncause(QAbstractSocket *owner, quint64 bytes);
    // One more connection holds `bytes` of the text `share` that `owner`
    // caused: only what the text did not count yet counts for `owner`.
    void holdShare(quint64 share, QAbstractSocket *owner, quint64 bytes);
    // One connection holds it no longer; the last one gives it back.
    void releaseShare(quint64 share);
    // No longer counted: closing, gone, or aborted here.
    void forget(QAbstractSocket *transport);
    // Forgets the transport once it holds nothing any more: closed or gone.
    void forgetIfClosed(QAbstractSocket *transport);
    // Pauses and resumes the arriving messages by the sum, and aborts the
    // largest holders of unsent bytes while those alone are over it.
    void enforce();
    // The connections with a message arriving that may be paused, in the
    // order their messages began.
    QList<Watched *> arriving();
    // Stops or restarts the reading of the connection's socket as its
    // pause and hold ask; one line each way.
    void applyCap(Watched &watched, const char *reason);
    // Every second while any connection is paused or has a message
    // arriving.
    void checkPaused();
    // What the connection's socket may read at a time now.
    static qint64 readBufferOf(const Watched &watched);
    // Lets its socket read that much: more when its buffer holds that
    // much already (part of a larger frame), which would stop it reading.
    void applyReadBuffer(Watched &watched);
    // After its WebSocket took what it could: a buffer still full holds
    // part of a frame larger than it.
    void widenForFrame(QAbstractSocket *transport);
    // Forgets the connection and aborts it once back in the event loop.
    void abortLater(const Watched &watched);

    quint64 m_limit;
    quint64 m_unsentCap;
    QHash<QAbstractSocket *, Watched> m_watched;
    QHash<quint64, Share> m_shares;
    QTimer m_drainTimer;
    QTimer m_pauseTimer;
    QElapsedTimer m_clock;
    quint64 m_arrivals = 0;
    qint64 m_lastPauseCheck = 0; // m_clock's time
    quint64 m_waiting = 0;
    quint64 m_marks = 0;         // the last mark handed out by preparing()
    bool m_nudging = false;      // telling sockets of bytes that did not come
    int m_stallMs = StallMs;
};
