#include "damagerestart.h"

#include "services/db/dbservice.h"
#include "shared/dbdamagemark.h"
#include "shared/logging.h"
#include "shared/startcommandline.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {
std::atomic_bool g_relaunchRequested = false;
QString g_program;
QStringList g_arguments;

void quitToRelaunch()
{
    g_program = QCoreApplication::applicationFilePath();
    g_arguments = StartCommandLine::arguments();
    g_relaunchRequested = true;
    QCoreApplication::exit(0);
}
}

DamageRestart::DamageRestart(FlowRunning flowRunning, Restart restart, QObject *parent)
    : QObject(parent),
      m_flowRunning(std::move(flowRunning)),
      m_restart(restart ? std::move(restart) : Restart(quitToRelaunch))
{
    m_timer.setSingleShot(true);
    // The notice names the delay: a coarse timer may fire up to 5% early.
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(DBService::damageRestartDelaySeconds * 1000);
    connect(&m_timer, &QTimer::timeout, this, &DamageRestart::tryRestart);
}

void DamageRestart::setDelays(int noticeMs, int busyRetryMs)
{
    m_timer.setInterval(noticeMs);
    m_busyRetryMs = busyRetryMs;
}

void DamageRestart::onDamageMarked(const QString &dbPath)
{
    if (m_restarted || m_timer.isActive())
        return;
    m_path = dbPath;
    VX_INFO("[DB] op=restart status=scheduled path=" << dbPath
                                                     << " inMs=" << m_timer.interval());
    m_timer.start();
}

void DamageRestart::tryRestart()
{
    if (DbDamageMark::reason(m_path).isEmpty()) {
        VX_INFO("[DB] op=restart status=skipped path=" << m_path << " reason=no-mark");
        return;
    }
    if (m_flowRunning && m_flowRunning()) {
        // A flow half done would be rolled back by the restart.
        m_timer.start(m_busyRetryMs);
        return;
    }
    m_restarted = true;
    VX_WARNING("[DB] op=restart status=ok path="
               << m_path << " desc=" << QStringLiteral("the display restarts to set the file aside"));
    m_restart();
}

int DamageRestart::relaunchIfRequested(int exitCode)
{
    if (!g_relaunchRequested)
        return exitCode;
    std::fflush(stdout);
    std::fflush(stderr);
    QStringList failures;
#ifdef Q_OS_UNIX
    QList<QByteArray> given = StartCommandLine::raw();
    if (given.isEmpty()) {
        given.append(QFile::encodeName(g_program));
        for (const QString &argument : std::as_const(g_arguments))
            given.append(argument.toLocal8Bit());
    }
    std::vector<char *> argv;
    argv.reserve(size_t(given.size()) + 1);
    for (QByteArray &argument : given)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    ::execv(QFile::encodeName(g_program).constData(), argv.data());
    failures << QStringLiteral("execv: ") + QString::fromLocal8Bit(std::strerror(errno));
#endif
    QProcess process;
    process.setProgram(g_program);
    process.setArguments(g_arguments);
    if (process.startDetached())
        return exitCode;
    failures << QStringLiteral("start: ")
            + (process.errorString().isEmpty() ? QStringLiteral("the program could not be started")
                                               : process.errorString());
    const QByteArray line =
        QStringLiteral("[CRITICAL] [DB] op=restart status=error program=%1 msg=%2 desc=%3\n")
            .arg(g_program, QStringLiteral("the display could not be started again"),
                 failures.join(QStringLiteral("; ")))
            .toLocal8Bit();
    std::fputs(line.constData(), stderr);
    std::fflush(stderr);
    return relaunchFailedExitCode;
}
