// Installs the crash report writer, prints the data folder and crashes with
// the signal named on the command line (SIGSEGV by default): --abort, or a
// stack overflow on a pool thread (--pool-overflow) or on a thread of its
// own (--thread-overflow).
#include "services/crashdump/crashdumpwriter.h"
#include "shared/datapaths.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <thread>

namespace {
// Recurses until the stack runs out; the frame and the sum keep a compiler
// from turning it into a loop.
[[gnu::noinline]] int probeRecurse(int depth)
{
    volatile char frame[512];
    frame[0] = char(depth);
    if (depth < 0)
        return 0;
    return probeRecurse(depth + 1) + frame[0];
}
}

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
    if (app.arguments().contains(QStringLiteral("--pool-overflow"))) {
        // Not waited for through the future, which could run it here.
        (void)QtConcurrent::run([] { return probeRecurse(1); });
        std::this_thread::sleep_for(std::chrono::seconds(30));
        return 0;
    }
    if (app.arguments().contains(QStringLiteral("--thread-overflow"))) {
        QThread *thread = QThread::create([] { probeRecurse(1); });
        QObject::connect(thread, &QThread::started, thread, &CrashDumpWriter::guardThread,
                         Qt::DirectConnection);
        thread->start();
        thread->wait();
        return 0;
    }
    volatile int *nowhere = nullptr;
    *nowhere = 1; // a real fault, not a raised signal
    return 0;
}
