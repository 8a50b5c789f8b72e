#include "damagerestart.h"

#include "services/db/dbservice.h"
#include "shared/dbdamagemark.h"
#include "shared/logging.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <atomic>
#include <cstdio>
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
    g_arguments = QCoreApplication::arguments().mid(1);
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

void DamageRestart::relaunchIfRequested(char **argv)
{
    if (!g_relaunchRequested)
        return;
    std::fflush(stdout);
    std::fflush(stderr);
#ifdef Q_OS_UNIX
    ::execv(QFile::encodeName(g_program).constData(), argv);
#else
    Q_UNUSED(argv);
#endif
    QProcess::startDetached(g_program, g_arguments);
}
