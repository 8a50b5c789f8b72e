#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

// The syncs this terminal sent each peer terminal that the peer has not
// answered yet, by the peer's id: what it surely has from us and has not
// taken. A terminal answers a sync once it stored it, and reads our pings
// only once it read what came before them, so while it stores what it was
// sent its pings (not its pongs) tell it is there, for as long as it keeps
// answering them within the bound of the oldest one. A sync relayed from
// another sender keeps its text here until it is answered, so that it goes
// to that peer again when the link closes first: the backlog on
// registration carries only this terminal's own newest rows. The texts are
// the received buffers themselves, one for all the peers they went to, and
// each peer's are the latest of the same relayed ones: what they hold
// together stays about one peer's cap. They are not charged in the work
// account, which would refuse new syncs while a terminal stores what it was
// sent. Lives on the GUI thread with the peer mesh.
class WebSocketUnansweredSyncs
{
public:
    // What one peer's kept texts may hold; past it the oldest is given up,
    // with a log line: its rows reach that peer only with a later change.
    static constexpr quint64 MaxKeptBytes = 128ull * 1024 * 1024;
    // Unanswered syncs remembered per peer; past it the oldest without a
    // kept text is forgotten (a peer that answers nothing is closed anyway),
    // a kept one only when all are kept.
    static constexpr int MaxRemembered = 4096;
    // How long the texts wait for a peer that has no link: as long as it
    // remembers the syncs it saw (see WebSocketSeenSyncs::KeptMs); one
    // away longer has its rows with its next pull from the server.
    static constexpr qint64 AbsentKeepMs = 10 * 60 * 1000;

    // The sync `requestId` of `bytes` went to `peer` now (`now` on the
    // mesh's clock); its text `kept` (null: not kept) goes to it again when
    // the link closes before the answer. Not kept for a peer found to
    // answer relayed syncs by name only (see answersByNameOnly).
    // `queuedTo`: the bytes queued to the peer's link up to and with it (see
    // WebSocketBudget::queuedEver), which its answer tells it read.
    void sent(const QString &peer, const QString &requestId, quint64 bytes, const QByteArray &kept, qint64 now,
              quint64 queuedTo = 0);
    // The same for a sync that goes to `peer` only once it is back.
    void keep(const QString &peer, const QString &requestId, const QByteArray &utf8, qint64 now);
    // An answer that came from `peer`: true when it answers a sync sent to
    // it. Only "ok" tells the rows are stored there; a kept text answered
    // otherwise (the peer lost its master meanwhile, or failed to store it)
    // waits no longer on this link but goes again on its next one.
    // `queuedTo` gets what its send noted (0: sent again on a new link,
    // where nothing was noted); `relayed` whether it came from another
    // sender (a text kept for the peer, or one that would have been).
    bool answered(const QString &peer, const QString &requestId, bool ok, qint64 now, quint64 *queuedTo = nullptr,
                  bool *relayed = nullptr);
    // Whether `peer` read past a kept sync long ago (a pong answered a ping
    // sent at `readUpTo`, after it, and the default bound of what a master
    // may take to answer it has passed) without ever having answered one
    // relayed to it: a terminal built to answer them by name only, to
    // their first sender. Its texts are let go, with a log line, and none
    // is kept for it any more, unless it answers one after all.
    bool answersByNameOnly(const QString &peer, qint64 readUpTo, qint64 now);
    // Whether `peer` may still be storing what it was sent before
    // `askedAt` (the ping it has not answered: what we sent after it does
    // not stand between the peer and that ping): such a sync waits for its
    // answer, and the last answer (or the first sync since) came within the
    // bound of the oldest one (see WebSocketSyncRelay::answerBoundMs). The
    // bound runs from the last answer, not from the oldest sync's send: a
    // terminal storing a long chain answers each in turn.
    bool isStoring(const QString &peer, qint64 askedAt, qint64 now, int ms, int msPerMiB) const;
    // How many wait for an answer on this link, and since when the peer
    // answered none.
    int waiting(const QString &peer) const;
    qint64 quietMs(const QString &peer, qint64 now) const;
    // The link to `peer` closed (now): the syncs without a kept text are
    // forgotten; the texts wait for its next link, however many attempts
    // to reach it fail meanwhile (it may come back by itself).
    void linkClosed(const QString &peer, qint64 now);
    // Gives up the texts of peers without a link for longer than
    // AbsentKeepMs (true of `isLinked`: has one), with a log line each;
    // returns those peers. How a peer without a link and with nothing
    // waiting for it answers is forgotten: every new id a remote registers
    // under would otherwise be remembered for good.
    QStringList dropAbsent(const std::function<bool(const QString &)> &isLinked, qint64 now);
    // Peers whose way of answering relayed syncs is remembered.
    qsizetype rememberedPeers() const { return m_answeredRelayed.size() + m_byNameOnly.size(); }
    // The kept texts to send `peer` again on its new link, oldest first,
    // those it answered other than "ok" on an earlier one too; they wait for
    // their answers from now on.
    QList<QByteArray> sendAgain(const QString &peer, qint64 now);
    // Gives up what waits for `peer` (it is not tried any more, or the mesh
    // stops), with a log line that counts it.
    void drop(const QString &peer, const char *reason);
    void dropAll(const char *reason);
    // Bytes held by kept texts, over all peers.
    quint64 keptBytes() const { return m_keptBytes; }

private:
    struct Sync
    {
        QString requestId;
        quint64 bytes = 0;
        QByteArray kept; // null: not kept
        qint64 sentAt = -1; // -1: not sent yet
        bool notStored = false; // answered other than "ok" on this link
        quint64 queuedTo = 0; // see sent()
        bool relayed = false; // from another sender, whether or not its text is kept
    };
    struct Waiting
    {
        QList<Sync> syncs; // oldest first
        qint64 progressAt = 0;
        quint64 keptBytes = 0;
        qint64 closedAt = -1; // its link closed then, and none came since (-1: linked)
    };
    void add(Waiting &waiting, const QString &peer, Sync sync);
    void removeAt(Waiting &waiting, qsizetype index);
    // The oldest sync that still waits for an answer on this link.
    static const Sync *oldestAwaited(const Waiting &waiting);

    QHash<QString, Waiting> m_waiting;
    quint64 m_keptBytes = 0;
    QSet<QString> m_answeredRelayed; // peers seen to answer a kept sync
    QSet<QString> m_byNameOnly;      // peers that keep nothing (see answersByNameOnly)
};
