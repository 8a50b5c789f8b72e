#pragma once

#include <QDateTime>
#include <functional>

// A clock that stands still until a test moves it, for code that takes its
// time from a std::function<QDateTime()>.
class FakeClock
{
public:
    explicit FakeClock(QDateTime start = QDateTime(QDate(2026, 1, 15), QTime(12, 0)))
        : m_now(std::move(start))
    {
    }

    QDateTime now() const { return m_now; }
    void advance(qint64 seconds) { m_now = m_now.addSecs(seconds); }
    // The clock as a function; it reads this object, which must outlive it.
    std::function<QDateTime()> source() const
    {
        return [this] { return m_now; };
    }

private:
    QDateTime m_now;
};
