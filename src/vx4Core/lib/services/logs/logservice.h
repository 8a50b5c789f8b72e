#pragma once

#include "appcore/configs/logconfig.h"
#include "services/logs/ilogservice.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonObject>
#include <QTimer>
#include <functional>

// Pushes the stored log lines to the server: on every timer step up to
// MaxPushRows unsent rows at or above the configured level, and no more than
// MaxPushBytes of their text, go out through the uploader and are then
// marked as sent. One push at a time, so no row goes out twice.
class LogService : public ILogService
{
    Q_OBJECT
public:
    static constexpr int MaxPushRows = 100;
    static constexpr qint64 MaxPushBytes = 256 * 1024;

    // Sends one batch; the future fails (with any exception) when the server
    // did not take it. Called on a pool thread: the batch is read, built and
    // (by the uploader) serialised and compressed away from the GUI thread.
    using Uploader = std::function<QFuture<QJsonObject>(const QJsonArray &logs)>;

    explicit LogService(QObject *parent = nullptr);
    // Waits for a batch still being prepared: it calls the uploader.
    ~LogService() override;

    // Wiring done by the application core. Until set: no uploader (nothing is
    // pushed), the default log-config, online, not in support mode.
    void setUploader(Uploader uploader);
    void setLogConfigSource(std::function<LogConfig()> source);
    void setOnlineSource(std::function<bool()> source);
    void setSupportModeSource(std::function<bool()> source);

public Q_SLOTS:
    // Offline: stops the timer. Online: one step at once, then one every
    // period_push_ms. Call it again when the online flag changes.
    void run() override;
    void stop() override;

private:
    // Runs `work` on this service's thread once `future` has finished (with a
    // result, an exception or cancelled), unless the service is gone by then.
    template<typename T, typename F>
    void whenDone(const QFuture<T> &future, F work)
    {
        auto *watcher = new QFutureWatcher<T>(this);
        connect(watcher, &QFutureWatcherBase::finished, this, [watcher, work]() mutable {
            watcher->deleteLater();
            work(watcher->future());
        });
        watcher->setFuture(future);
    }

    // One batch as a pool thread prepared it: its rows' ids and its upload,
    // started there (not started when there was nothing to send).
    struct PreparedPush {
        QList<int> ids;
        QFuture<QJsonObject> sent;
    };
    static PreparedPush preparePush(const Uploader &uploader, int minLevel);

    void update();
    void upload(const PreparedPush &push);
    void pushFailed(const QString &message, const QString &description);
    void finishPush();

    Uploader m_uploader;
    std::function<LogConfig()> m_logConfig;
    std::function<bool()> m_online;
    std::function<bool()> m_supportMode;
    QTimer m_timer;
    int m_failedPushes = 0;
    bool m_pushInFlight = false; // a batch is read, sent or being marked
    QFuture<PreparedPush> m_preparing;
};
