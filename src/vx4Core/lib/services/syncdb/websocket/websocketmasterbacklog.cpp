#include "websocketmasterbacklog.h"

#include "services/syncdb/websocket/websocketaccount.h"
#include "services/syncdb/websocket/websocketbudget.h"

#include <QFutureWatcher>
#include <QPointer>

WebSocketMasterBacklog::WebSocketMasterBacklog(WebSocketBudget *budget, std::shared_ptr<WebSocketAccount> account,
                                               QObject *parent)
    : QObject(parent), m_budget(budget), m_account(std::move(account))
{
}

void WebSocketMasterBacklog::add(QWebSocket *link, const QFuture<void> &stored, quint64 cost)
{
    Waiting &waiting = m_waiting[link];
    ++waiting.syncs;
    waiting.charged += cost;
    waiting.link = link;
    const auto done = [this, link, cost] {
        const auto found = m_waiting.find(link);
        if (found != m_waiting.end()) {
            --found->syncs;
            found->charged -= qMin(found->charged, cost);
        }
        settle(link);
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
    if (bytes == 0 && !m_waiting.contains(link))
        return;
    Waiting &waiting = m_waiting[link];
    waiting.unread = bytes;
    waiting.link = link;
    settle(link);
    check();
}

void WebSocketMasterBacklog::settle(const QWebSocket *link)
{
    const auto found = m_waiting.find(link);
    if (found == m_waiting.end() || found->syncs > 0 || found->unread > 0)
        return;
    if (found->link)
        m_budget->holdBack(found->link, false, WebSocketBudget::NotStored);
    m_waiting.erase(found);
}

void WebSocketMasterBacklog::check()
{
    const quint64 limit = m_account->limit();
    const bool full = m_account->held() > limit;
    for (const Waiting &waiting : std::as_const(m_waiting)) {
        if (waiting.link)
            m_budget->holdBack(waiting.link, full || waiting.charged + waiting.unread > limit / ShareDivisor,
                               WebSocketBudget::NotStored);
    }
}
