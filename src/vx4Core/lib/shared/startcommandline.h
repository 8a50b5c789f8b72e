#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The command line the program was started with, exactly as given. The
// application object takes Qt's own options (-platform, -style,
// -qwindowgeometry, ...) out of argv and arguments(), so a program that
// starts itself again from those loses them: a kiosk started with
// "-platform eglfs" would come back without a screen. main() keeps a copy
// before the application object exists; every way the program starts itself
// again starts it with this copy.
class StartCommandLine
{
public:
    // Copies argv; call first thing in main().
    static void keep(int argc, char **argv);
    // argv as given, program name first; empty when keep() was not called.
    static QList<QByteArray> raw();
    // The arguments after the program name, as given; the application's own
    // arguments when keep() was not called.
    static QStringList arguments();
};
