// Installs the crash report writer, prints the data folder and crashes with
// the signal named on the command line (SIGSEGV by default).
#include "services/crashdump/crashdumpwriter.h"
#include "shared/datapaths.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <csignal>
#include <cstdio>
#include <sys/resource.h>

int main(int argc, char **argv)
{
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("vx4-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("vx4-crash-probe"));
    rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore); // the report is ours; no core file beside it
    CrashDumpWriter::fullDumpEnabled = app.arguments().contains(QStringLiteral("--full"));
    CrashDumpWriter::install();
    std::printf("%s\n", qPrintable(dataDir()));
    std::fflush(stdout);
    if (app.arguments().contains(QStringLiteral("--abort")))
        std::abort();
    volatile int *nowhere = nullptr;
    *nowhere = 1; // a real fault, not a raised signal
    return 0;
}
