#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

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
    // Unanswered syncs remembered per peer without their text; past it the
    // oldest is forgotten (a peer that answers nothing is closed anyway).
    static constexpr int MaxRemembered = 4096;


    // The sync `requestId` of `bytes` went to `peer` now (`now` on the
    // mesh's clock); its text `kept` (null: not kept) goes to it again when
    // the link closes before the answer.
    void sent(const QString &peer, const QString &requestId, quint64 bytes, const QByteArray &kept, qint64 now);
    // The same for a sync that goes to `peer` only once it is back.
    void keep(const QString &peer, const QString &requestId, const QByteArray &utf8);
    // An answer that came from `peer`: true when it answers a sync sent to it.
    bool answered(const QString &peer, const QString &requestId, qint64 now);
    // Whether `peer` may still be storing what it was sent: a sync waits
    // for its answer, and the last answer (or the first sync since) came
    // within the bound of the oldest one (see WebSocketSyncRelay::answerBoundMs).
    bool isStoring(const QString &peer, qint64 now, int ms, int msPerMiB) const;
    // How many wait, and since when the peer answered none.
    int waiting(const QString &peer) const;
    qint64 quietMs(const QString &peer, qint64 now) const;
    // The link to `peer` closed: the syncs without a kept text are
    // forgotten; the texts wait for its next link.
    void linkClosed(const QString &peer);
    // The kept texts to send `peer` again on its new link, oldest first;
    // they wait for their answers from now on.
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
    };
    struct Waiting
    {
        QList<Sync> syncs; // oldest first
        qint64 progressAt = 0;
        quint64 keptBytes = 0;
    };
    void add(Waiting &waiting, const QString &peer, Sync sync);
    void removeAt(Waiting &waiting, qsizetype index);

    QHash<QString, Waiting> m_waiting;
    quint64 m_keptBytes = 0;
};
