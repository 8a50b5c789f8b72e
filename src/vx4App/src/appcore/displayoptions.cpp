#include "displayoptions.h"

#include <QCommandLineParser>
#include <QCoreApplication>

namespace {
// The values each option takes after it, as the display reads them; an
// option short of its values means nothing and is skipped.
qsizetype valueCount(const QString &option)
{
    if (option == QLatin1String("--host") || option == QLatin1String("-h") || option == QLatin1String("--uuid"))
        return 1;
    if (option == QLatin1String("--mqtt"))
        return 4;
    return 0;
}
}

bool DisplayOptions::asksForHelp(const QStringList &arguments)
{
    const qsizetype count = arguments.size();
    for (qsizetype i = 0; i < count; ++i) {
        const QString &option = arguments.at(i);
        const qsizetype left = count - i - 1;
        if (option == QLatin1String("--help") || (option == QLatin1String("-h") && left == 0))
            return true;
        if (valueCount(option) <= left)
            i += valueCount(option);
    }
    return false;
}

QString DisplayOptions::helpText()
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QCoreApplication::translate(
        "DisplayOptions",
        "The order queue display. Each option is applied once at the start, over the stored configuration.\n"
        "Qt's own options (-platform, -qwindowgeometry, ...) are taken as well."));
    parser.addOptions({
        {{QStringLiteral("h"), QStringLiteral("host")},
         QCoreApplication::translate("DisplayOptions", "The maker's server in place of veltranix.ru (a host name, with :port if need be)."),
         QStringLiteral("host")},
        {QStringLiteral("use-http"),
         QCoreApplication::translate("DisplayOptions", "Talk to the server over plain HTTP instead of HTTPS.")},
        {QStringLiteral("ignore-ssl-error"),
         QCoreApplication::translate("DisplayOptions", "Accept the server's certificate even when it fails its checks.")},
        {QStringLiteral("mqtt"),
         QCoreApplication::translate("DisplayOptions",
                                     "Use this MQTT broker for the point's messages (four values: host, port, login "
                                     "and password)."),
         QStringLiteral("host> <port> <login> <password")},
        {QStringLiteral("uuid"),
         QCoreApplication::translate("DisplayOptions", "The device id to work under, in place of the machine's own."),
         QStringLiteral("uuid")},
        {QStringLiteral("help"), QCoreApplication::translate("DisplayOptions", "Print these options and quit (also -h alone).")},
    });
    return parser.helpText();
}
