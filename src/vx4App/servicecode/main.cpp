// vx4ServiceCode --secret HEX [--date yyyy-MM-dd]
// Prints the service menu's access code of a display whose settings hold the
// secret HEX, for the given date (today when none is given), as the display's
// dialog works it out.
#include "servicemenucode.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDate>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vx4ServiceCode"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Prints the access code of the queue display's service menu."));
    parser.addHelpOption();
    const QCommandLineOption secretOption(
        QStringLiteral("secret"),
        QStringLiteral("The secret of the point's displays (the settings key "
                       "\"service_menu_secret\"), hex digits."),
        QStringLiteral("HEX"));
    const QCommandLineOption dateOption(QStringLiteral("date"),
                                        QStringLiteral("The day the code is for; today by default."),
                                        QStringLiteral("yyyy-MM-dd"));
    parser.addOption(secretOption);
    parser.addOption(dateOption);
    parser.process(app);

    const QByteArray secret = ServiceMenuCode::secretFromHex(parser.value(secretOption));
    if (secret.isEmpty()) {
        std::fprintf(stderr, "vx4ServiceCode: --secret wants hex digits, two per byte\n");
        return 2;
    }
    QDate date = QDate::currentDate();
    if (parser.isSet(dateOption)) {
        date = QDate::fromString(parser.value(dateOption), Qt::ISODate);
        if (!date.isValid()) {
            std::fprintf(stderr, "vx4ServiceCode: --date wants a date as yyyy-MM-dd\n");
            return 2;
        }
    }
    std::printf("%s\n", qPrintable(ServiceMenuCode::forDate(secret, date)));
    return 0;
}
