#include "minutetimer.h"

namespace {
QDateTime nextWholeMinute(const QDateTime &now)
{
    const QTime t = now.time();
    return now.addMSecs(-(t.second() * 1000 + t.msec())).addSecs(60);
}
}

MinuteTimer::MinuteTimer(QObject *parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    // A coarse timer may fire up to 5% early, a whole second before the
    // minute it is meant for.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &MinuteTimer::onMinuteTimeOut);
}

void MinuteTimer::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

void MinuteTimer::start()
{
    m_running = true;
    m_target = nextWholeMinute(m_clock ? m_clock() : QDateTime::currentDateTime());
    arm();
}

void MinuteTimer::stop()
{
    m_running = false;
    m_timer.stop();
}

void MinuteTimer::arm()
{
    const QDateTime now = m_clock ? m_clock() : QDateTime::currentDateTime();
    m_timer.start(int(qMax<qint64>(0, now.msecsTo(m_target))));
}

void MinuteTimer::onMinuteTimeOut()
{
    if (!m_running)
        return;
    const QDateTime now = m_clock ? m_clock() : QDateTime::currentDateTime();
    if (now < m_target) {
        // Woken before the minute: wait out the rest instead of firing early.
        arm();
        return;
    }
    emit timeout();
    // A handler may have stopped the timer.
    if (!m_running)
        return;
    m_target = nextWholeMinute(now);
    arm();
}
