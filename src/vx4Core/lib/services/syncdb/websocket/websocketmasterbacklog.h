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
// stored yet, and its messages waiting to be read. Those syncs are never
// refused (the master bounds its own senders) and are charged in the
// account like any other, even past its limit; a follower stores one at a
// time, slower than they may come. While the account is over its limit and
// some of them wait, that link is read no further (one line), so TCP holds
// the master back and the master's own budget answers its senders "busy";
// it is read again once they are stored or the account has room. Lives on
// the thread of the sockets, the GUI thread.
class WebSocketMasterBacklog : public QObject
{
    Q_OBJECT
public:
    WebSocketMasterBacklog(WebSocketBudget *budget, std::shared_ptr<WebSocketAccount> account,
                           QObject *parent = nullptr);

    // A sync that came on `link` was charged; `stored` ends once it is
    // stored (or failed) and its charge went back.
    void add(QWebSocket *link, const QFuture<void> &stored);
    // What the messages of `link`, the master's, that wait to be read hold.
    void setUnread(QWebSocket *link, quint64 bytes);
    // Holds the links back, or lets them go on, as the account now asks.
    void check();

private:
    // Lets `link` go on and forgets it once nothing of it waits.
    void settle(const QWebSocket *link);

    struct Waiting
    {
        int syncs = 0;
        quint64 unread = 0;
        QPointer<QWebSocket> link;
    };

    WebSocketBudget *m_budget; // not owned
    std::shared_ptr<WebSocketAccount> m_account;
    QHash<const QWebSocket *, Waiting> m_waiting; // only while some wait
};
