#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <time.h>

// Measures how long the calling (GUI) thread's event loop stood still at
// most: a 2 ms timer notes the longest gap between its ticks, by the wall
// clock and by the thread's own CPU time. Only the latter says what the
// thread itself worked: on a loaded machine the wall clock also holds the
// time the system gave to other processes. Spin the event loop between
// start() and stop().
class GuiStallMeter
{
public:
    GuiStallMeter()
    {
        m_ticker.setInterval(2);
        QObject::connect(&m_ticker, &QTimer::timeout, [this] { note(); });
    }

    // The calling thread's CPU time so far, in milliseconds.
    static qint64 threadCpuMs()
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    }

    void start()
    {
        m_longest = 0;
        m_longestWork = 0;
        m_sinceTick.start();
        m_lastCpu = threadCpuMs();
        m_ticker.start();
    }
    // The work may end on this thread after the last tick: that counts too.
    void stop()
    {
        m_ticker.stop();
        note();
    }
    // By the wall clock.
    qint64 longestMs() const { return m_longest; }
    // By the thread's own CPU time.
    qint64 longestWorkMs() const { return m_longestWork; }

private:
    void note()
    {
        const qint64 cpu = threadCpuMs();
        m_longest = qMax(m_longest, m_sinceTick.restart());
        m_longestWork = qMax(m_longestWork, cpu - m_lastCpu);
        m_lastCpu = cpu;
    }

    QTimer m_ticker;
    QElapsedTimer m_sinceTick;
    qint64 m_lastCpu = 0;
    qint64 m_longest = 0;
    qint64 m_longestWork = 0;
};
