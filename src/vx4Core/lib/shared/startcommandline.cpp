#include "startcommandline.h"

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>

namespace {
struct KeptCommandLine {
    QMutex mutex;
    QList<QByteArray> argv;
};

KeptCommandLine &keptCommandLine()
{
    static KeptCommandLine kept;
    return kept;
}
}

void StartCommandLine::keep(int argc, char **argv)
{
    QList<QByteArray> copy;
    for (int i = 0; i < argc && argv && argv[i]; ++i)
        copy.append(QByteArray(argv[i]));
    KeptCommandLine &kept = keptCommandLine();
    QMutexLocker lock(&kept.mutex);
    kept.argv = std::move(copy);
}

QList<QByteArray> StartCommandLine::raw()
{
    KeptCommandLine &kept = keptCommandLine();
    QMutexLocker lock(&kept.mutex);
    return kept.argv;
}

QStringList StartCommandLine::arguments()
{
    const QList<QByteArray> argv = raw();
    if (argv.isEmpty())
        return QCoreApplication::arguments().mid(1);
    QStringList arguments;
    for (qsizetype i = 1; i < argv.size(); ++i)
        arguments.append(QString::fromLocal8Bit(argv.at(i)));
    return arguments;
}
