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
// time, slower than they may come. While what they and those messages cost
// passes the link's share of the account (half of it), or the account as a
// whole is over its limit, and some of them wait, that link is read no
// further (one line), so TCP holds the master back and the master's own
// budget answers its senders "busy"; the rest of the account stays for this
// terminal's own connections (its handhelds' syncs go on being admitted
// under a stream from the master). The link is read again once they are
// stored or there is room. Lives on the thread of the sockets, the GUI
// thread.
class WebSocketMasterBacklog : public QObject
{
    Q_OBJECT
public:
    WebSocketMasterBacklog(WebSocketBudget *budget, std::shared_ptr<WebSocketAccount> account,
                           QObject *parent = nullptr);

    // How much of the account the master's link may take before it is held.
    static constexpr int ShareDivisor = 2;

    // A sync that came on `link` was charged `cost`; `stored` ends once it
    // is stored (or failed) and its charge went back.
    void add(QWebSocket *link, const QFuture<void> &stored, quint64 cost);
    // What the messages of `link`, the master's, that wait to be read may
    // cost once read (they are charged then, never refused).
    void setUnread(QWebSocket *link, quint64 bytes);
    // Holds the links back, or lets them go on, as the account now asks.
    void check();
    // What the master's link may read at a time while `room` of its share
    // is left: as much text of the densest rows as costs that, so that a
    // read lands within the share before the link is held
    // (WebSocketBudget::setReadAhead).
    static qint64 readAheadFor(quint64 room);
    // While nothing of it waits: its whole share.
    qint64 idleReadAhead() const;
    static constexpr qint64 MinReadAheadBytes = 64 * 1024;

private:
    // Lets the link numbered `link` go on and forgets it once nothing of it
    // waits.
    void settle(quint64 link);

    struct Waiting
    {
        int syncs = 0;
        quint64 charged = 0; // what those syncs cost in the account
        quint64 unread = 0;
        QPointer<QWebSocket> link;
    };

    WebSocketBudget *m_budget; // not owned
    std::shared_ptr<WebSocketAccount> m_account;
    // By the link's number (see WebSocketConnectionId): a sync may end after
    // its link was released. Only while some wait.
    QHash<quint64, Waiting> m_waiting;
};
