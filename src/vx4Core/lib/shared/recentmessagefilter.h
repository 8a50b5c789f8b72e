#pragma once

#include <QDateTime>
#include <QMap>
#include <QString>
#include <functional>

// Holds back a text that was already shown within a sliding window, so a
// failure that repeats on every attempt reaches the user once.
class RecentMessageFilter
{
public:
    using Clock = std::function<QDateTime()>;

    // `clock` defaults to the local wall clock; tests pass a fake one.
    explicit RecentMessageFilter(int windowSeconds, Clock clock = {});

    // True when the same text was seen less than the window ago. Records the
    // text either way, so a text that keeps coming stays held back.
    bool isDuplicate(const QString &text);
    // Forgets texts last seen more than twice the window ago.
    void purge();

private:
    QDateTime now() const;

    QMap<size_t, QDateTime> lastSeen; // keyed by the text's hash: texts are not kept
    int windowSeconds;
    Clock clock;
};
