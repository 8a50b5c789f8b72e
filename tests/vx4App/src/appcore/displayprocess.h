#pragma once

#include <QProcess>
#include <QString>

// Prepares `app` to run the built display offscreen as on a fresh machine:
// its home, data and settings all below `home`, which is also its working
// folder.
inline void prepareDisplayProcess(QProcess &app, const QString &home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.remove(QStringLiteral("XDG_DATA_HOME"));
    env.remove(QStringLiteral("XDG_CONFIG_HOME"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    app.setProcessEnvironment(env);
    app.setWorkingDirectory(home);
}
