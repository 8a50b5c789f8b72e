#pragma once

#include "appcore/configs/logconfig.h"
#include "services/logs/ilogservice.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonObject>
#include <QTimer>
#include <functional>

// Pushes the stored log lines to the server: on every timer step up to 100
// unsent rows at or above the configured level go out through the uploader
// and are then marked as sent. One push at a time, so no row goes out twice.
class LogService : public ILogService
{
    Q_OBJECT
public:
    // Sends one batch; the future fails (with any exception) when the server
    // did not take it.
    using Uploader = std::function<QFuture<QJsonObject>(const QJsonArray &logs)>;

    explicit LogService(QObject *parent = nullptr);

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

    void update();
    void upload(const QList<LogRecord> &rows);
    void pushFailed(const QString &message, const QString &description);
    void finishPush();

    Uploader m_uploader;
    std::function<LogConfig()> m_logConfig;
    std::function<bool()> m_online;
    std::function<bool()> m_supportMode;
    QTimer m_timer;
    int m_failedPushes = 0;
    bool m_pushInFlight = false; // a batch is read, sent or being marked
};
