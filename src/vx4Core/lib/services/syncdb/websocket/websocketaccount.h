#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QtGlobal>

// What the requests admitted from all connections cost the process until
// their jobs end: a sync in its parsed form with the rows grouped for
// storing (see WebSocketEnvelope::parsedCost), the text of an initDB answer
// as it is written (taken step by step from the worker writing it, see
// WebSocketInitDbText, until the text is handed to its socket); and the
// messages that arrived whole and wait to be read (WebSocketInbox), which
// are about to be admitted or refused. The bytes still arriving and those
// waiting to be sent are the budget's (WebSocketBudget). A request is
// admitted only when its cost fits beside what is admitted already:
// otherwise its sender hears "busy" before anything is built for it (an
// initDB answer that finds no room for its next step is dropped, and its
// sender hears "busy" then). Only the link from this terminal's master is
// charged without asking: its batches are never refused. Used on the
// thread of the sockets, the GUI thread, and by the workers writing
// answers.
class WebSocketAccount
{
public:
    explicit WebSocketAccount(quint64 limitBytes) : m_limit(limitBytes) {}

    bool hasRoom(quint64 cost) const
    {
        const QMutexLocker lock(&m_mutex);
        return fits(cost);
    }
    void charge(quint64 cost)
    {
        const QMutexLocker lock(&m_mutex);
        m_held += cost;
        notePeak();
    }
    // Charges `cost` only when it fits.
    bool tryCharge(quint64 cost)
    {
        const QMutexLocker lock(&m_mutex);
        if (!fits(cost))
            return false;
        m_held += cost;
        notePeak();
        return true;
    }
    void release(quint64 cost)
    {
        const QMutexLocker lock(&m_mutex);
        m_held -= qMin(m_held, cost);
    }

    // Messages waiting to be read, over all connections.
    void setWaiting(quint64 bytes)
    {
        const QMutexLocker lock(&m_mutex);
        m_waiting = bytes;
        notePeak();
    }
    quint64 held() const
    {
        const QMutexLocker lock(&m_mutex);
        return m_held + m_waiting;
    }
    // The most held() was so far.
    quint64 peak() const
    {
        const QMutexLocker lock(&m_mutex);
        return m_peak;
    }
    quint64 limit() const
    {
        const QMutexLocker lock(&m_mutex);
        return m_limit;
    }
    void setLimit(quint64 bytes)
    {
        const QMutexLocker lock(&m_mutex);
        m_limit = bytes;
    }

private:
    bool fits(quint64 cost) const { return m_held + m_waiting + cost <= m_limit; }
    void notePeak() { m_peak = qMax(m_peak, m_held + m_waiting); }

    mutable QMutex m_mutex;
    quint64 m_limit;
    quint64 m_held = 0;
    quint64 m_waiting = 0;
    quint64 m_peak = 0;
};
