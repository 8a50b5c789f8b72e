#pragma once

#include <QString>
#include <QStringList>

// The display's own command-line options, as ENVService applies them at the
// first start: their help text, and whether a command line asks for it.
class DisplayOptions
{
public:
    // Whether `arguments` (without the program) ask for the help text:
    // "--help" anywhere an option may stand, or "-h" with nothing after it
    // ("-h <host>" names the server, as "--host <host>" does). The values
    // that follow an option are taken as the display takes them, so
    // "--uuid --help" names a device and asks for nothing.
    static bool asksForHelp(const QStringList &arguments);

    // The usage line, the options and what each does; needs the
    // application object for the program's name and version.
    static QString helpText();
};
