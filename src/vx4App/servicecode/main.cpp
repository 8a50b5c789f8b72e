// vx4ServiceCode [--secret-file FILE | --secret HEX] [--date yyyy-MM-dd]
// Prints the service menu's access code of a display whose settings hold the
// secret HEX, for the given date (today when none is given), as the display's
// dialog works it out. Without --secret or --secret-file the secret is read
// from standard input, so it needn't show in process lists or shell history.
#include "servicemenucode.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <cstdio>

namespace {
// The first line of the file (or of standard input for "-"), trimmed; a
// null text when it cannot be read.
QString serviceCodeSecretFrom(const QString &path)
{
    QFile file(path);
    const bool opened = path == QLatin1String("-")
        ? file.open(stdin, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)
        : file.open(QIODevice::ReadOnly);
    if (!opened)
        return QString();
    return QString::fromUtf8(file.readLine(4096)).trimmed();
}
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vx4ServiceCode"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Prints the access code of the queue display's service menu. The secret "
                       "is read from standard input unless --secret-file or --secret gives it."));
    parser.addHelpOption();
    const QCommandLineOption secretFileOption(
        QStringLiteral("secret-file"),
        QStringLiteral("A file whose first line is the secret (\"-\": standard input)."),
        QStringLiteral("FILE"));
    const QCommandLineOption secretOption(
        QStringLiteral("secret"),
        QStringLiteral("The secret of the point's displays (the settings key "
                       "\"service_menu_secret\"), hex digits. Shows in process lists: prefer "
                       "standard input or --secret-file."),
        QStringLiteral("HEX"));
    const QCommandLineOption dateOption(QStringLiteral("date"),
                                        QStringLiteral("The day the code is for; today by default."),
                                        QStringLiteral("yyyy-MM-dd"));
    parser.addOption(secretFileOption);
    parser.addOption(secretOption);
    parser.addOption(dateOption);
    parser.process(app);

    if (parser.isSet(secretOption) && parser.isSet(secretFileOption)) {
        std::fprintf(stderr, "vx4ServiceCode: give the secret once: --secret or --secret-file\n");
        return 2;
    }
    QString hex;
    if (parser.isSet(secretOption)) {
        hex = parser.value(secretOption);
    } else {
        const QString path = parser.isSet(secretFileOption) ? parser.value(secretFileOption)
                                                            : QStringLiteral("-");
        hex = serviceCodeSecretFrom(path);
        if (hex.isNull()) {
            std::fprintf(stderr, "vx4ServiceCode: cannot read the secret from %s\n",
                         qPrintable(path));
            return 2;
        }
    }
    const QByteArray secret = ServiceMenuCode::secretFromHex(hex);
    if (secret.isEmpty()) {
        std::fprintf(stderr, "vx4ServiceCode: the secret wants hex digits, two per byte\n");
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
