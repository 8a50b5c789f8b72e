#pragma once

#include "appcore/iservice.h"

#include <QFileInfoList>
#include <QFuture>

class AppEnv;
class VXAPI;

// Offers the crash reports left by earlier runs: once per start it asks
// whether to send them; yes packs each into a one-entry ZIP and uploads it as
// a "dump", no deletes them. Keeps the writer's full-dump flag in step with
// the terminal configuration.
class CrashDumpService : public IService
{
    Q_OBJECT
public:
    CrashDumpService(AppEnv *env, VXAPI *api, QObject *parent = nullptr);

public Q_SLOTS:
    // The start-up check; acts on the first call of the process only.
    void run() override;
    void stop() override;

private:
    friend class TestCrashDumpService;

    // The reports waiting in the data folder, newest first.
    static QFileInfoList crashFiles();
    // Sends one report (through its archive when one can be had); finishes
    // once its success or failure step has run.
    QFuture<void> sendDump(const QFileInfo &file);
    void send(const QFileInfoList &files);

    VXAPI *api; // not owned
    bool checked = false;
};
