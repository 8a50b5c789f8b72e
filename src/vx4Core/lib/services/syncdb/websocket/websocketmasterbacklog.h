#pragma once

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QWebSocket>
#include <memory>

class WebSocketAccount;
class WebSocketBudget;

// The syncs that came on the link from this terminal's master and are not
// stored yet. Those are never refused (the master bounds its own senders)
// and are charged in the account like any other, even past its limit; a
// follower stores one at a time, slower than they may come. While the
// account is over its limit and some of them wait, that link is read no
// further (one line), so TCP holds the master back and the master's own
// budget answers its senders "busy"; it is read again once they are stored
// or the account has room. Lives on the thread of the sockets, the GUI
// thread.
class WebSocketMasterBacklog : public QObject
{
    Q_OBJECT
public:
    WebSocketMasterBacklog(WebSocketBudget *budget, std::shared_ptr<WebSocketAccount> account,
                           QObject *parent = nullptr);

    // A sync that came on `link` was charged; `stored` ends once it is
    // stored (or failed) and its charge went back.
    void add(QWebSocket *link, const QFuture<void> &stored);
    // Holds the links back, or lets them go on, as the account now asks.
    void check();
    // Syncs of `link` not stored yet.
    int waiting(const QWebSocket *link) const { return m_waiting.value(link).syncs; }

private:
    struct Waiting
    {
        int syncs = 0;
        QPointer<QWebSocket> link;
    };

    WebSocketBudget *m_budget; // not owned
    std::shared_ptr<WebSocketAccount> m_account;
    QHash<const QWebSocket *, Waiting> m_waiting; // only while some wait
};
