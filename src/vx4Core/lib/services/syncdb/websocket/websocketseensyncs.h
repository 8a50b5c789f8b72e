#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <functional>

// The sync requests handled lately, by request id, with how each was
// answered. Several masters relay to each other, and a sender that heard
// nothing sends again: a request seen before is not applied or relayed a
// second time, but its sender still hears how the first one went (at once,
// or when it ends), never silence. An id is kept until its request has ended
// (a sync passed on to the master may wait long for its answer, and its
// repeat must not go again meanwhile), then for a while after and up to a
// number of ended ones; what has not ended is bounded by the work it holds.
// A request refused "busy" is not kept, so that it can come again. A repeat
// is never told "ok" for work it cannot know was done: one whose first
// attempt ended without telling how (the peer stopped meanwhile) hears
// "error". Once forgotten, an id is a new request again. Lives on the thread
// of the sockets, the GUI thread.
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

    // True the first time. A repeat is answered through `answer` with the
    // earlier one's outcome once known.
    bool remember(const QString &requestId, const Answer &answer);
    // The request ended so; only its first end counts.
    void ended(const QString &requestId, const Outcome &outcome);
    // What a repeat hears whose first attempt ended without an outcome.
    static Outcome forgotten();

    // How long an ended id is kept; KeptMs by default.
    void setKeptMs(qint64 ms) { m_keptMs = ms; }

private:
    struct Seen
    {
        qint64 endedAt = 0;
        bool ended = false;
        Outcome outcome;
        QList<Answer> waiting;
    };

    // Forgets the ended ids past their time, and the oldest of them past
    // the number.
    void evict(qint64 now);

    QHash<QString, Seen> m_seen;
    QList<QPair<QString, qint64>> m_ended; // oldest end first
    qint64 m_keptMs = KeptMs;
};
