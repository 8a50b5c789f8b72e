#include "xvfbdisplay.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

XvfbDisplay::XvfbDisplay(int width, int height)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    m_windowManagerProgram = QStandardPaths::findExecutable(QStringLiteral("matchbox-window-manager"));
    // Without a window manager nothing honours a full-screen request.
    if (program.isEmpty() || m_windowManagerProgram.isEmpty())
        return;
    const QString screen = QStringLiteral("%1x%2x24").arg(width).arg(height);
    int attempts = 0;
    for (int number = 90; number < 110 && attempts < 3; ++number) {
        // A lock or socket of that number belongs to another X server.
        if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number))
            || QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)))
            continue;
        ++attempts;
        const QString display = QStringLiteral(":%1").arg(number);
        m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_server.start(program, {display, QStringLiteral("-screen"), QStringLiteral("0"), screen,
                                 QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (!m_server.waitForStarted(5000))
            return;
        const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(number);
        QDeadlineTimer deadline(10000);
        while (m_server.state() == QProcess::Running && !QFile::exists(socket)
               && !deadline.hasExpired())
            QThread::msleep(20);
        if (m_server.state() == QProcess::Running && QFile::exists(socket)) {
            m_display = display;
            startWindowManager();
            return;
        }
        // Lost the number to another server starting at the same moment.
        m_server.kill();
        m_server.waitForFinished(5000);
    }
}

XvfbDisplay::~XvfbDisplay()
{
    for (QProcess *process : {&m_windowManager, &m_server}) {
        if (process->state() == QProcess::NotRunning)
            continue;
        process->terminate();
        if (!process->waitForFinished(5000)) {
            process->kill();
            process->waitForFinished(5000);
        }
    }
}

void XvfbDisplay::startWindowManager()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    m_windowManager.setProcessEnvironment(env);
    m_windowManager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_windowManager.start(m_windowManagerProgram, {QStringLiteral("-use_titlebar"), QStringLiteral("no")});
    // It takes the screen's root window at once; a short grace keeps the
    // program's first window from racing it.
    if (m_windowManager.waitForStarted(5000))
        m_windowManager.waitForFinished(300);
}
