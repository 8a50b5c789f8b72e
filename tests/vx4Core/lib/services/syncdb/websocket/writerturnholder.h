#pragma once

#include "services/syncdb/shared/receivedwriteturn.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QThreadPool>
#include <QtTest>
#include <atomic>
#include <thread>

// Holds the turn to write received batches on a thread of its own, as a
// large batch of another connection would, until released or `ms` passed.
class TurnHolder
{
public:
    explicit TurnHolder(int ms)
    {
        m_thread = std::thread([this, ms] {
            const ReceivedWriteTurn turn;
            m_held = true;
            QElapsedTimer held;
            held.start();
            while (!m_release && held.elapsed() < ms)
                QThread::msleep(5);
        });
        (void)QTest::qWaitFor([this] { return m_held.load(); }, 5000);
    }
    ~TurnHolder() { release(); }
    void release()
    {
        m_release = true;
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::thread m_thread;
    std::atomic<bool> m_held{false};
    std::atomic<bool> m_release{false};
};

// The threads of this process now; -1 when the system does not say.
inline int processThreads()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("Threads:"))
            return line.mid(8).trimmed().toInt();
    }
    return -1;
}

// The threads this process gained since start(), while every thread the
// global pool starts stays until this goes: the count is the most there
// were meanwhile, however soon they went idle.
class ThreadsGained
{
public:
    ThreadsGained() : m_expiry(QThreadPool::globalInstance()->expiryTimeout())
    {
        QThreadPool::globalInstance()->setExpiryTimeout(-1);
    }
    ~ThreadsGained() { QThreadPool::globalInstance()->setExpiryTimeout(m_expiry); }
    void start() { m_before = processThreads(); }
    int gained() const { return processThreads() - m_before; }

private:
    int m_expiry;
    int m_before = 0;
};
