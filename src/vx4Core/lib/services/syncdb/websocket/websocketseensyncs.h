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
// or when it ends), never silence. Ids are kept for a while and up to a
// number; a request refused "busy" is not kept, so that it can come again.
// A repeat is never told "ok" for work it cannot know was done: one that
// waits for a first attempt forgotten before it ended hears "error". Once
// forgotten, an id is a new request again.
// Lives on the thread of the sockets, the GUI thread.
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
    // earlier one's outcome once known, and with forgotten() when that is
    // forgotten unfinished.
    bool remember(const QString &requestId, const Answer &answer);
    void ended(const QString &requestId, const Outcome &outcome);
    // What a repeat hears whose first attempt is no longer known.
    static Outcome forgotten();

private:
    struct Seen
    {
        qint64 at = 0;
        bool ended = false;
        Outcome outcome;
        QList<Answer> waiting;
    };

    QHash<QString, Seen> m_seen;
    QList<QPair<QString, qint64>> m_order; // oldest first
};
