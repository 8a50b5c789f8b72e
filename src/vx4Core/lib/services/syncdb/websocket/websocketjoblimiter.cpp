#include "websocketjoblimiter.h"

#include "services/syncdb/websocket/websocketconnectionid.h"
#include "services/syncdb/websocket/websocketmessages.h"

#include <QFutureWatcher>
#include <QPromise>
#include <memory>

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
    InFlight inFlight = m_inFlight.value(WebSocketConnectionId::of(connection));
    const int *counter = counterOf(inFlight, cmd);
    if (!counter)
        return true;
    return *counter < (counter == &inFlight.initDb ? MaxInitDb : MaxJobs);
}

void WebSocketJobLimiter::track(const QObject *connection, const QString &cmd, const QFuture<void> &work)
{
    const quint64 id = WebSocketConnectionId::of(connection);
    if (cmd == WebSocketMessages::CMD_INIT_DB)
        count(id, &InFlight::initDb, work);
    else if (cmd == WebSocketMessages::CMD_SYNC || cmd == WebSocketMessages::CMD_RUN_FLOW)
        count(id, &InFlight::jobs, work);
}

bool WebSocketJobLimiter::hasRoomFor(const QObject *connection, const QString &device, const QString &cmd) const
{
    if (device.isNull() || cmd != WebSocketMessages::CMD_SYNC)
        return hasRoom(connection, cmd);
    return m_deviceSyncs.value({WebSocketConnectionId::of(connection), device}) < MaxDeviceSyncs;
}

void WebSocketJobLimiter::trackFor(const QObject *connection, const QString &device, const QString &cmd,
                                   const QFuture<void> &work)
{
    if (device.isNull() || cmd != WebSocketMessages::CMD_SYNC) {
        track(connection, cmd, work);
        return;
    }
    if (work.isFinished())
        return;
    const DeviceKey key{WebSocketConnectionId::of(connection), device};
    ++m_deviceSyncs[key];
    auto *watcher = new QFutureWatcher<void>(this);
    connect(watcher, &QFutureWatcherBase::finished, watcher, [this, watcher, key] {
        watcher->deleteLater();
        const auto found = m_deviceSyncs.find(key);
        if (found == m_deviceSyncs.end() || --*found > 0)
            return;
        m_deviceSyncs.erase(found);
        if (!m_inFlight.contains(key.first))
            m_refused.remove(key.first);
    });
    watcher->setFuture(work);
}

bool WebSocketJobLimiter::hasRoomToPassOn(const QObject *connection) const
{
    return m_inFlight.value(WebSocketConnectionId::of(connection)).passedOn < MaxPassedOn;
}

void WebSocketJobLimiter::trackPassedOn(const QObject *connection, const QFuture<void> &passedOn)
{
    count(WebSocketConnectionId::of(connection), &InFlight::passedOn, passedOn);
}

void WebSocketJobLimiter::count(quint64 connection, int InFlight::*counter, const QFuture<void> &work)
{
    if (work.isFinished())
        return;
    ++(m_inFlight[connection].*counter);
    auto *watcher = new QFutureWatcher<void>(this);
    // The watcher is its own context: no connection per request gathers on
    // this long-lived object.
    connect(watcher, &QFutureWatcherBase::finished, watcher, [this, watcher, connection, counter] {
        watcher->deleteLater();
        const auto found = m_inFlight.find(connection);
        if (found == m_inFlight.end())
            return;
        --(*found.*counter);
        if (found->jobs == 0 && found->initDb == 0 && found->passedOn == 0) {
            m_inFlight.erase(found);
            m_refused.remove(connection);
        }
    });
    watcher->setFuture(work);
}

bool WebSocketJobLimiter::firstRefusal(const QObject *connection)
{
    const quint64 id = WebSocketConnectionId::of(connection);
    if (m_refused.contains(id))
        return false;
    m_refused.insert(id);
    return true;
}

namespace {
// Runs `then` on `context`'s thread once `future` has finished, whatever
// way it finished.
void jobLimiterAfter(QObject *context, const QFuture<void> &future, std::function<void()> then)
{
    auto *watcher = new QFutureWatcher<void>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, then = std::move(then)] {
        watcher->deleteLater();
        then();
    });
    watcher->setFuture(future);
}
}

QFuture<void> WebSocketJobLimiter::runInTurn(const QObject *connection, const QString &device,
                                             std::function<QFuture<void>()> start, bool counted)
{
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    const DeviceKey key{WebSocketConnectionId::of(connection), device};
    Turns &turns = m_turns[key];
    const QFuture<void> previous = turns.pending > 0 ? turns.last : QtFuture::makeReadyFuture();
    turns.last = done->future();
    ++turns.pending;
    jobLimiterAfter(this, previous, [this, key, start = std::move(start), done]() mutable {
        whenPlaced(key.first, [this, key, start = std::move(start), done] {
            jobLimiterAfter(this, start(), [this, key, done] {
                const auto found = m_turns.find(key);
                if (found != m_turns.end() && --found->pending == 0)
                    m_turns.erase(found);
                ran(key.first);
                done->finish();
            });
        });
    });
    if (counted)
        track(connection, WebSocketMessages::CMD_SYNC, done->future());
    return done->future();
}

void WebSocketJobLimiter::whenPlaced(quint64 connection, std::function<void()> run)
{
    m_placeWaiting[connection].append(std::move(run));
    if (!m_placeOrder.contains(connection))
        m_placeOrder.append(connection);
    startPlaced();
}

void WebSocketJobLimiter::ran(quint64 connection)
{
    const auto found = m_running.find(connection);
    if (found != m_running.end() && --*found == 0)
        m_running.erase(found);
    --m_runningAll;
    startPlaced();
}

void WebSocketJobLimiter::startPlaced()
{
    for (qsizetype i = 0; i < m_placeOrder.size() && m_runningAll < MaxRunning;) {
        const quint64 connection = m_placeOrder.at(i);
        if (m_running.value(connection) >= MaxRunningPerConnection) {
            ++i;
            continue;
        }
        const auto waiting = m_placeWaiting.find(connection);
        const std::function<void()> run = waiting->takeFirst();
        // Its next one, if any, comes after the other connections' first.
        m_placeOrder.removeAt(i);
        if (waiting->isEmpty())
            m_placeWaiting.erase(waiting);
        else
            m_placeOrder.append(connection);
        ++m_running[connection];
        ++m_runningAll;
        run();
    }
}
