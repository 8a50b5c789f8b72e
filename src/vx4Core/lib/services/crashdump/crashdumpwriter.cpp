#include "services/crashdump/crashdumpwriter.h"

#include "shared/datapaths.h"

#include <QDateTime>
#include <QFile>
#include <QDeadlineTimer>
#include <QMutex>
#include <QWaitCondition>
#include <QThreadPool>
#include <memory>

#ifdef Q_OS_UNIX
#include <csignal>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

std::atomic<bool> CrashDumpWriter::fullDumpEnabled{false};

#ifdef Q_OS_UNIX
namespace {
static_assert(std::atomic<bool>::is_always_lock_free, "read from a signal handler");

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int kMaxFrames = 64;

// Everything the handler needs, prepared while the process is sound.
char crashDumpPrefix[4096]; // data folder + "/crash-"
long crashDumpUtcOffset = 0; // seconds east of UTC at installation
alignas(16) char crashDumpAltStack[64 * 1024];
std::atomic<bool> crashDumpInstalled{false};
constexpr size_t kThreadAltStackBytes = 64 * 1024;

// The alternate stack of one thread, released with the thread.
struct CrashDumpThreadStack
{
    void *memory = nullptr;

    ~CrashDumpThreadStack()
    {
        if (!memory)
            return;
        stack_t off;
        ::memset(&off, 0, sizeof(off));
        off.ss_flags = SS_DISABLE;
        ::sigaltstack(&off, nullptr);
        ::munmap(memory, kThreadAltStackBytes);
    }
};
thread_local CrashDumpThreadStack crashDumpThreadStack;

// Async-signal-safe text building into a fixed buffer.
struct CrashDumpText
{
    char data[512];
    size_t size = 0;

    void add(const char *text)
    {
        while (*text && size + 1 < sizeof(data))
            data[size++] = *text++;
        data[size] = '\0';
    }
    void addNumber(long long value, int width = 0)
    {
        char digits[24];
        int count = 0;
        const bool negative = value < 0;
        unsigned long long rest = negative ? 0ULL - static_cast<unsigned long long>(value)
                                           : static_cast<unsigned long long>(value);
        do {
            digits[count++] = char('0' + rest % 10);
            rest /= 10;
        } while (rest && count < 23);
        while (count < width && count < 23)
            digits[count++] = '0';
        if (negative)
            add("-");
        while (count > 0 && size + 1 < sizeof(data))
            data[size++] = digits[--count];
        data[size] = '\0';
    }
};

void crashDumpWriteAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written <= 0)
            return;
        data += written;
        size -= size_t(written);
    }
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void crashDumpCivilDate(long long days, long long &year, int &month, int &day)
{
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long dayOfEra = days - era * 146097;
    const long long yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long long mp = (5 * dayOfYear + 2) / 153;
    day = int(dayOfYear - (153 * mp + 2) / 5 + 1);
    month = int(mp < 10 ? mp + 3 : mp - 9);
    year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
}

void crashDumpHandler(int signalNumber)
{
    // The local time of the crash, from the offset taken at installation
    // (localtime is not async-signal-safe).
    const long long local = static_cast<long long>(::time(nullptr)) + crashDumpUtcOffset;
    long long days = local / 86400;
    long long secondOfDay = local % 86400;
    if (secondOfDay < 0) {
        secondOfDay += 86400;
        --days;
    }
    long long year = 0;
    int month = 0;
    int day = 0;
    crashDumpCivilDate(days, year, month, day);

    char path[sizeof(crashDumpPrefix) + 32];
    size_t length = ::strlen(crashDumpPrefix);
    ::memcpy(path, crashDumpPrefix, length);
    CrashDumpText name;
    name.addNumber(secondOfDay / 3600, 2);
    name.addNumber(secondOfDay % 3600 / 60, 2);
    name.add("-");
    name.addNumber(day, 2);
    name.addNumber(month, 2);
    name.addNumber(year, 4);
    name.add(".dmp");
    ::memcpy(path + length, name.data, name.size + 1);

    // A crash in the same minute replaces the earlier report; the new file is
    // created afresh so it is never anything but a private regular file.
    ::unlink(path);
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        CrashDumpText report;
        report.add("signal=");
        report.addNumber(signalNumber);
        report.add("\npid=");
        report.addNumber(::getpid());
        report.add("\nthread=");
        report.addNumber(static_cast<long long>(::syscall(SYS_gettid)));
        // Followed, but a full memory dump is a Windows minidump feature; the
        // Linux report stays this short text.
        report.add("\nfull_dump=");
        report.add(CrashDumpWriter::fullDumpEnabled.load() ? "1" : "0");
        report.add("\nbacktrace:\n");
        crashDumpWriteAll(fd, report.data, report.size);
        void *frames[kMaxFrames];
        const int count = ::backtrace(frames, kMaxFrames);
        ::backtrace_symbols_fd(frames, count, fd);
        ::close(fd);
    }

    // Let the signal end the process as it would have without us.
    struct sigaction standard;
    ::memset(&standard, 0, sizeof(standard));
    standard.sa_handler = SIG_DFL;
    ::sigemptyset(&standard.sa_mask);
    ::sigaction(signalNumber, &standard, nullptr);
    ::raise(signalNumber);
}
}

void CrashDumpWriter::install()
{
    if (crashDumpInstalled.exchange(true))
        return;
    const QByteArray prefix = QFile::encodeName(dataDir() + QStringLiteral("/crash-"));
    if (size_t(prefix.size()) >= sizeof(crashDumpPrefix))
        return;
    ::memcpy(crashDumpPrefix, prefix.constData(), size_t(prefix.size()) + 1);
    crashDumpUtcOffset = QDateTime::currentDateTime().offsetFromUtc();

    // The first backtrace() loads the unwinder; that must not happen inside
    // the handler.
    void *frames[2];
    (void)::backtrace(frames, 2);

    stack_t stack;
    ::memset(&stack, 0, sizeof(stack));
    stack.ss_sp = crashDumpAltStack;
    stack.ss_size = sizeof(crashDumpAltStack);
    ::sigaltstack(&stack, nullptr);
    guardPool(QThreadPool::globalInstance());

    struct sigaction action;
    ::memset(&action, 0, sizeof(action));
    action.sa_handler = crashDumpHandler;
    action.sa_flags = SA_ONSTACK;
    ::sigemptyset(&action.sa_mask);
    for (int signalNumber : kCrashSignals)
        ::sigaction(signalNumber, &action, nullptr);
}

void CrashDumpWriter::guardThread()
{
    stack_t current;
    if (::sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE))
        return; // has one already
    void *memory = ::mmap(nullptr, kThreadAltStackBytes, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (memory == MAP_FAILED)
        return;
    stack_t stack;
    ::memset(&stack, 0, sizeof(stack));
    stack.ss_sp = memory;
    stack.ss_size = kThreadAltStackBytes;
    if (::sigaltstack(&stack, nullptr) != 0) {
        ::munmap(memory, kThreadAltStackBytes);
        return;
    }
    crashDumpThreadStack.memory = memory;
}
#else
// The Windows minidump writer (unhandled-exception filter with the
// debug-help library) goes here; this build has no such platform.
void CrashDumpWriter::install() {}
// The unhandled-exception filter runs on the crashing thread's own stack.
void CrashDumpWriter::guardThread() {}
#endif

void CrashDumpWriter::guardPool(QThreadPool *pool)
{
    if (!pool)
        return; // the global pool is gone with the application
    pool->setExpiryTimeout(-1);
    // Each task keeps its thread until every task runs, so each runs on a
    // thread of its own. The caller does not wait: a thread busy with other
    // work lets the tasks give up after a while rather than block anyone.
    struct Gate
    {
        QMutex mutex;
        QWaitCondition changed;
        int arrived = 0;
        int expected = -1; // known once every task is handed over
    };
    const auto gate = std::make_shared<Gate>();
    const auto guardOnce = [gate] {
        guardThread();
        QMutexLocker lock(&gate->mutex);
        ++gate->arrived;
        gate->changed.wakeAll();
        QDeadlineTimer deadline(5000);
        while ((gate->expected < 0 || gate->arrived < gate->expected) && !deadline.hasExpired())
            gate->changed.wait(&gate->mutex, deadline);
    };
    int started = 0;
    while (started < pool->maxThreadCount() && pool->tryStart(guardOnce))
        ++started;
    QMutexLocker lock(&gate->mutex);
    gate->expected = started;
    gate->changed.wakeAll();
}
