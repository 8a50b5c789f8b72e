#pragma once

#include "appcore/iservice.h"

#include <QFuture>
#include <QTimer>

class AppEnv;
class QSqlDatabase;

// Keeps point.db and logs.db from growing without end: once an hour it
// deletes old rows from the point database, then old log records and old
// fiscal-register log files, then vacuums a database whose free list has
// grown. All of that runs on the global pool; the service only starts it.
class RotationDBService : public IService
{
    Q_OBJECT
public:
    explicit RotationDBService(AppEnv *env, QObject *parent = nullptr);

private Q_SLOTS:
    // One rotation; returns at once.
    void update();

public Q_SLOTS:
    // Starts (or restarts) the hour; the first rotation runs an hour later.
    void run() override;
    // Stops later rotations; one under way runs to its end.
    void stop() override;

private:
    friend class TestRotationDBService;

    // The point-database chain; fails when a step that does not catch its
    // own failure fails.
    QFuture<void> removeEntity();
    QFuture<void> removeLogs();
    QFuture<void> removeKktLogs();
    QFuture<void> vacuum();
    void vacuumIfNeeded(QSqlDatabase db, const QString &name) const;

    AppEnv *env; // not owned
    const int logDays = 1;              // log records older than this are deleted
    const int kktLogDays = 1;           // fiscal-register log files older than this go
    const int freelistThreshold = 4096; // free pages at which a database is vacuumed
    QTimer timer;
};
