#pragma once

#include <atomic>

// The process-wide crash report writer. Installed once, before the event
// loop; after that a fatal signal leaves "crash-hhmm-ddMMyyyy.dmp" in the data
// folder, which CrashDumpService offers to send at the next start.
namespace CrashDumpWriter {
// True asks for a dump of the whole process memory. Followed from the
// terminal configuration; the Linux report is a short text either way.
extern std::atomic<bool> fullDumpEnabled;

// Registers the writer for SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT on an
// alternate stack. Prepares the folder and the local time offset now, since
// nothing but async-signal-safe calls may run once a signal arrives. Later
// calls do nothing.
void install();
}
