#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

// Restarts the display once after the point database was marked damaged
// while it ran: only the next start sets the file aside and pulls the point
// again, and until then the guest screen stays blank or frozen on old rows.
// The window's dialog shows for the stated time first, and a flow still
// running is waited for. A mark that is gone by then (the file was set aside)
// restarts nothing.
class DamageRestart : public QObject
{
    Q_OBJECT
public:
    using FlowRunning = std::function<bool()>;
    using Restart = std::function<void()>;

    // `restart` ends this run so that the next one starts; the default quits
    // the application and has relaunchIfRequested() start it again.
    explicit DamageRestart(FlowRunning flowRunning, Restart restart = {},
                           QObject *parent = nullptr);

    // The time the dialog shows, and how often a running flow is looked at.
    void setDelays(int noticeMs, int busyRetryMs);

    // Called at the very end of main(), once the application and its
    // database are closed, with the code the run ended with: when a restart
    // was asked for, starts the program again with the command line it was
    // started with (StartCommandLine), in this process where the system
    // allows it (a supervisor sees no exit), else as a new process. Returns
    // the code main() returns: `exitCode` when there was no restart or the
    // new process started; when the program could not be started at all,
    // relaunchFailedExitCode, after one line on stderr with the reason (the
    // log service is gone by then), so a supervisor that restarts on
    // failure does.
    static int relaunchIfRequested(int exitCode);
    static constexpr int relaunchFailedExitCode = 75;

public Q_SLOTS:
    void onDamageMarked(const QString &dbPath);

private:
    void tryRestart();

    FlowRunning m_flowRunning;
    Restart m_restart;
    QTimer m_timer;
    QString m_path;
    int m_busyRetryMs = 2000;
    bool m_restarted = false; // once per run: a new mark needs a new start anyway
};
