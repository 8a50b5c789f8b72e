#pragma once

#include <atomic>

class QThreadPool;

// The process-wide crash report writer. Installed once, before the event
// loop; after that a fatal signal leaves "crash-hhmm-ddMMyyyy.dmp" in the data
// folder, which CrashDumpService offers to send at the next start.
namespace CrashDumpWriter {
// True asks for a dump of the whole process memory. Followed from the
// terminal configuration; the Linux report is a short text either way.
extern std::atomic<bool> fullDumpEnabled;

// Registers the writer for SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT on an
// alternate stack. Prepares the folder and the local time offset now, since
// nothing but async-signal-safe calls may run once a signal arrives. Guards
// the calling thread and the global thread pool (guardPool). Later calls do
// nothing.
void install();

// Gives the calling thread an alternate signal stack of its own unless it
// has one: a thread that overflows its stack can run the writer only there.
// The stack is released when the thread ends. Every thread the project
// starts calls it first (QThread: from its started() signal, connected
// directly).
void guardThread();

// Makes every thread of `pool` run guardThread() once. Its threads are kept
// (no expiry: an expired pool thread comes back as a new thread without the
// stack), and all of them, up to the pool's maximum, are started now, each
// holding one guarding task until all are running. Does not wait for them.
// Call it once the pool's maximum is set; a pool that grows later needs
// another call, and a thread busy with other work at the time may be missed.
void guardPool(QThreadPool *pool);
}
