#include "services/syncdb/shared/receivedwriteturn.h"

#include <QMutex>
#include <QThread>
#include <QThreadPool>

namespace {
QMutex g_receivedWrites;
thread_local int t_receivedWriteTurns = 0; // held on this thread, nested
}

ReceivedWriteTurn::ReceivedWriteTurn()
{
    if (t_receivedWriteTurns++ > 0 || g_receivedWrites.tryLock())
        return;
    QThreadPool *pool = QThreadPool::globalInstance();
    const bool pooled = pool->contains(QThread::currentThread());
    if (pooled)
        pool->releaseThread();
    g_receivedWrites.lock();
    if (pooled)
        pool->reserveThread();
}

ReceivedWriteTurn::~ReceivedWriteTurn()
{
    if (--t_receivedWriteTurns == 0)
        g_receivedWrites.unlock();
}
