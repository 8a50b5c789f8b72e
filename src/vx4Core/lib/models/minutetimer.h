#pragma once

#include <QDateTime>
#include <QObject>
#include <QTimer>
#include <functional>

// Emits timeout() once at the start of every minute, for whatever depends on
// the time of day (weekly schedules of promo images and discounts).
class MinuteTimer : public QObject
{
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    explicit MinuteTimer(QObject *parent = nullptr);
    // A test's clock in place of the system's.
    void setClock(Clock clock);

    // Arms the timer for the next whole minute; never emits at once.
    void start();
    // Drops a pending firing; also when called from a timeout() handler.
    void stop();
    bool isActive() const { return m_running; }
    // Milliseconds until the armed firing, -1 when idle.
    int remainingTime() const { return m_timer.isActive() ? m_timer.remainingTime() : -1; }

Q_SIGNALS:
    void timeout();

public Q_SLOTS:
    void onMinuteTimeOut();

private:
    void arm();

    QTimer m_timer;
    Clock m_clock;
    QDateTime m_target; // the minute boundary the timer waits for
    bool m_running = false;
};
