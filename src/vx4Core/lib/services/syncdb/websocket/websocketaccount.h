#pragma once

#include <QtGlobal>

// What the requests admitted from all connections cost the process until
// their jobs end: a sync in its parsed form with the rows grouped for
// storing (see WebSocketEnvelope::parsedCost), an initDB answer while it is
// read and written out. The bytes that arrive and wait to be sent are the
// budget's (WebSocketBudget); this is what they become once admitted. A
// request is admitted only when its cost fits beside what is admitted
// already: otherwise its sender hears "busy" before anything is built for
// it. Only the link from this terminal's master is charged without asking:
// its batches are never refused. Lives on the thread of the sockets, the
// GUI thread.
class WebSocketAccount
{
public:
    explicit WebSocketAccount(quint64 limitBytes) : m_limit(limitBytes) {}

    bool hasRoom(quint64 cost) const { return m_held + cost <= m_limit; }
    void charge(quint64 cost) { m_held += cost; }
    void release(quint64 cost) { m_held -= qMin(m_held, cost); }

    quint64 held() const { return m_held; }
    quint64 limit() const { return m_limit; }
    void setLimit(quint64 bytes) { m_limit = bytes; }

private:
    quint64 m_limit;
    quint64 m_held = 0;
};
