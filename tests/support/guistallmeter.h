#pragma once

#include <QElapsedTimer>
#include <QTimer>

// Measures how long the calling (GUI) thread's event loop stood still at
// most: a 2 ms timer notes the longest gap between its ticks. Spin the event
// loop between start() and stop().
class GuiStallMeter
{
public:
    GuiStallMeter()
    {
        m_ticker.setInterval(2);
        QObject::connect(&m_ticker, &QTimer::timeout,
                         [this] { m_longest = qMax(m_longest, m_sinceTick.restart()); });
    }

    void start()
    {
        m_longest = 0;
        m_sinceTick.start();
        m_ticker.start();
    }
    // The work may end on this thread after the last tick: that counts too.
    void stop()
    {
        m_ticker.stop();
        m_longest = qMax(m_longest, m_sinceTick.elapsed());
    }
    qint64 longestMs() const { return m_longest; }

private:
    QTimer m_ticker;
    QElapsedTimer m_sinceTick;
    qint64 m_longest = 0;
};
