#include "services/syncdb/shared/receivedwriteturn.h"

#include "services/syncdb/shared/tablebatch.h"

#include <QMutex>
#include <QThread>
#include <QThreadPool>

namespace {
QMutex g_receivedWrites;
thread_local int t_receivedWriteTurns = 0; // held on this thread, nested
}

ReceivedWriteTurn::ReceivedWriteTurn()
{
    if (t_receivedWriteTurns > 0 || g_receivedWrites.tryLock()) {
        ++t_receivedWriteTurns;
        return;
    }
    QThreadPool *pool = QThreadPool::globalInstance();
    // No pool after the application's end: the thread is none of its.
    const bool pooled = pool && pool->contains(QThread::currentThread());
    if (pooled)
        pool->releaseThread();
    // A job whose owner stops gives up here too: the batch ahead of it may
    // hold the turn for a minute.
    bool taken = false;
    while (!(taken = g_receivedWrites.tryLock(50)) && !BatchGiveUp::passed()) {
    }
    if (pooled)
        pool->reserveThread();
    if (!taken) {
        BatchGiveUp::throwIfPassed();
        g_receivedWrites.lock(); // the time was moved on meanwhile
    }
    ++t_receivedWriteTurns;
}

ReceivedWriteTurn::~ReceivedWriteTurn()
{
    if (--t_receivedWriteTurns == 0)
        g_receivedWrites.unlock();
}
