#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <functional>

// The sync requests handled lately, by request id, with how each was
// answered. Several masters relay to each other, and a sender that heard
// nothing sends again: a request seen before is not applied or relayed a
// second time, but its sender still hears how the first one went (at once,
// or when it ends), never silence. An id is kept until its request has ended
// (a sync passed on to the master may wait long for its answer, and its
// repeat must not go again meanwhile), then for a while after and up to a
// number of ended ones. The ids in work are bounded by the work they hold:
// each is a sync admitted and charged in the work account, one of the
// requests in work or the syncs passed on that its connection may have
// (see WebSocketJobLimiter), or a batch from this terminal's master, which
// is held back past its share of the account. A repeat of an id in work
// waits for its outcome, one per connection (a sender gains nothing from
// more answers to one id; a further one hears "busy" and may come again),
// and what it holds is charged by the caller (see waitingCost). A request
// refused "busy" is not kept, so that it can come again. A repeat is never
// told "ok" for work it cannot know was done: one whose first attempt ended
// without telling how (the peer stopped meanwhile) hears "error". Once
// forgotten, an id is a new request again. Lives on the thread of the
// sockets, the GUI thread.
class WebSocketSeenSyncs
{
public:
    static constexpr int Limit = 2000;
    static constexpr qint64 KeptMs = 10 * 60 * 1000;

    struct Outcome
    {
        bool ok = true;
        QString errorDescription;
        QString errorMessage;
    };
    using Answer = std::function<void(const Outcome &outcome)>;
    enum class Seen { New, InWork, Ended };

    // Keeps an id not seen yet (New). Otherwise tells whether its request
    // is still in work or has ended, and then how in `outcome`.
    Seen remember(const QString &requestId, Outcome *outcome = nullptr);
    // Whether a repeat from `connection` already waits for `requestId`.
    bool isAwaitedBy(const QString &requestId, const QObject *connection) const;
    // A repeat from `connection` of an id in work: `answer` runs once, with
    // the first attempt's outcome, when that ends.
    void await(const QString &requestId, QObject *connection, Answer answer);
    // The request ended so; only its first end counts.
    void ended(const QString &requestId, const Outcome &outcome);
    // What a repeat hears whose first attempt ended without an outcome.
    static Outcome forgotten();
    // What a waiting repeat holds until it is answered: its record and the
    // sender's id and request id it is answered with (texts from outside,
    // of any length).
    static quint64 waitingCost(const QString &from, const QString &requestId);

    // How long an ended id is kept; KeptMs by default.
    void setKeptMs(qint64 ms) { m_keptMs = ms; }

private:
    struct Waiting
    {
        QPointer<QObject> connection; // compared while it lives
        Answer answer;
    };
    struct Entry
    {
        qint64 endedAt = 0;
        bool ended = false;
        Outcome outcome;
        QList<Waiting> waiting;
    };

    // Forgets the ended ids past their time, and the oldest of them past
    // the number.
    void evict(qint64 now);

    QHash<QString, Entry> m_seen;
    QList<QPair<QString, qint64>> m_ended; // oldest end first
    qint64 m_keptMs = KeptMs;
};
