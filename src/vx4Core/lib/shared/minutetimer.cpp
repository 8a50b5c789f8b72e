#include "minutetimer.h"

#include <QDateTime>

MinuteTimer::MinuteTimer(QObject *parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &MinuteTimer::onMinuteTimeOut);
}

// Waits (60 - seconds) whole seconds: a firing that runs late into second 1
// waits 59 seconds next time, so the ticks stay at the turn of the minute.
void MinuteTimer::start()
{
    const int second = QTime::currentTime().second();
    m_timer.start((60 - second) * 1000);
}

void MinuteTimer::stop()
{
    m_timer.stop();
}

void MinuteTimer::onMinuteTimeOut()
{
    emit timeout();
    start();
}
