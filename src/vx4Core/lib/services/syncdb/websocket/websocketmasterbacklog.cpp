#include "websocketmasterbacklog.h"

#include "services/syncdb/websocket/websocketaccount.h"
#include "services/syncdb/websocket/websocketbudget.h"
#include "services/syncdb/websocket/websocketconnectionid.h"
#include "services/syncdb/websocket/websocketenvelope.h"

#include <QFutureWatcher>
#include <QPointer>

WebSocketMasterBacklog::WebSocketMasterBacklog(WebSocketBudget *budget, std::shared_ptr<WebSocketAccount> account,
                                               QObject *parent)
    : QObject(parent), m_budget(budget), m_account(std::move(account))
{
}

void WebSocketMasterBacklog::add(QWebSocket *link, const QFuture<void> &stored, quint64 cost)
{
    const quint64 id = WebSocketConnectionId::of(link);
    Waiting &waiting = m_waiting[id];
    ++waiting.syncs;
    waiting.charged += cost;
    waiting.link = link;
    const auto done = [this, id, cost] {
        const auto found = m_waiting.find(id);
        if (found != m_waiting.end()) {
            --found->syncs;
            found->charged -= qMin(found->charged, cost);
        }
        settle(id);
        check();
    };
    if (stored.isFinished()) {
        done();
        return;
    }
    auto *watcher = new QFutureWatcher<void>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [watcher, done] {
        watcher->deleteLater();
        done();
    });
    watcher->setFuture(stored);
    check();
}

void WebSocketMasterBacklog::setUnread(QWebSocket *link, quint64 bytes)
{
    const quint64 id = WebSocketConnectionId::of(link);
    if (bytes == 0 && !m_waiting.contains(id))
        return;
    Waiting &waiting = m_waiting[id];
    waiting.unread = bytes;
    waiting.link = link;
    settle(id);
    check();
}

void WebSocketMasterBacklog::settle(quint64 link)
{
    const auto found = m_waiting.find(link);
    if (found == m_waiting.end() || found->syncs > 0 || found->unread > 0)
        return;
    if (found->link) {
        m_budget->setReadAhead(found->link, idleReadAhead());
        m_budget->holdBack(found->link, false, WebSocketBudget::NotStored);
    }
    m_waiting.erase(found);
}

qint64 WebSocketMasterBacklog::readAheadFor(quint64 room)
{
    constexpr quint64 MiB = 1024 * 1024;
    return qMax<qint64>(MinReadAheadBytes, qint64(room / (WebSocketEnvelope::mostCost(MiB) / MiB + 1)));
}

qint64 WebSocketMasterBacklog::idleReadAhead() const
{
    return readAheadFor(m_account->limit() / ShareDivisor);
}

void WebSocketMasterBacklog::check()
{
    const quint64 limit = m_account->limit();
    const bool full = m_account->held() > limit;
    const quint64 share = limit / ShareDivisor;
    for (const Waiting &waiting : std::as_const(m_waiting)) {
        if (!waiting.link)
            continue;
        const quint64 backlog = waiting.charged + waiting.unread;
        m_budget->setReadAhead(waiting.link, readAheadFor(share - qMin(share, backlog)));
        m_budget->holdBack(waiting.link, full || backlog > share, WebSocketBudget::NotStored);
    }
}
