#include "websocketjoblimiter.h"

#include "services/syncdb/websocket/websocketmessages.h"

#include <QFutureWatcher>

WebSocketJobLimiter::WebSocketJobLimiter(QObject *parent) : QObject(parent)
{
}

int *WebSocketJobLimiter::counterOf(InFlight &inFlight, const QString &cmd)
{
    if (cmd == WebSocketMessages::CMD_INIT_DB)
        return &inFlight.initDb;
    if (cmd == WebSocketMessages::CMD_SYNC || cmd == WebSocketMessages::CMD_RUN_FLOW)
        return &inFlight.jobs;
    return nullptr;
}

bool WebSocketJobLimiter::hasRoom(const QObject *connection, const QString &cmd) const
{
    InFlight inFlight = m_inFlight.value(connection);
    const int *counter = counterOf(inFlight, cmd);
    if (!counter)
        return true;
    return *counter < (counter == &inFlight.initDb ? MaxInitDb : MaxJobs);
}

void WebSocketJobLimiter::track(const QObject *connection, const QString &cmd, const QFuture<void> &work)
{
    InFlight probe;
    if (!counterOf(probe, cmd) || work.isFinished())
        return;
    ++*counterOf(m_inFlight[connection], cmd);
    auto *watcher = new QFutureWatcher<void>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, connection, cmd] {
        watcher->deleteLater();
        const auto found = m_inFlight.find(connection);
        if (found == m_inFlight.end())
            return;
        --*counterOf(*found, cmd);
        if (found->jobs == 0 && found->initDb == 0) {
            m_inFlight.erase(found);
            m_refused.remove(connection);
        }
    });
    watcher->setFuture(work);
}

bool WebSocketJobLimiter::firstRefusal(const QObject *connection)
{
    if (m_refused.contains(connection))
        return false;
    m_refused.insert(connection);
    return true;
}
