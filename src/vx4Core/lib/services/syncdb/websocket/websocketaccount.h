#pragma once

#include <QtGlobal>

// What the requests admitted from all connections cost the process until
// their jobs end: a sync in its parsed form with the rows grouped for
// storing (see WebSocketEnvelope::parsedCost), an initDB answer while it is
// read and written out; and the messages that arrived whole and wait to be
// read (WebSocketInbox), which are about to be admitted or refused. The
// bytes still arriving and those waiting to be sent are the budget's
// (WebSocketBudget). A
// request is admitted only when its cost fits beside what is admitted
// already: otherwise its sender hears "busy" before anything is built for
// it. Only the link from this terminal's master is charged without asking:
// its batches are never refused. Lives on the thread of the sockets, the
// GUI thread.
class WebSocketAccount
{
public:
    explicit WebSocketAccount(quint64 limitBytes) : m_limit(limitBytes) {}

    bool hasRoom(quint64 cost) const { return m_held + m_waiting + cost <= m_limit; }
    void charge(quint64 cost) { m_held += cost; }
    void release(quint64 cost) { m_held -= qMin(m_held, cost); }

    // Messages waiting to be read, over all connections.
    void setWaiting(quint64 bytes) { m_waiting = bytes; }
    quint64 held() const { return m_held + m_waiting; }
    quint64 limit() const { return m_limit; }
    void setLimit(quint64 bytes) { m_limit = bytes; }

private:
    quint64 m_limit;
    quint64 m_held = 0;
    quint64 m_waiting = 0;
};
