#pragma once

#include <QtGlobal>

// Counts what the calling thread allocates and frees, by interposing the C
// allocator in the test program: Qt's containers, QString/QByteArray and
// operator new all end in malloc/realloc/free, including from the shared
// libraries. What a thread allocated says which work ran on it, whatever the
// machine's speed: a 60 MiB message copied, converted, masked or parsed on
// the GUI thread shows there as a block of its size, or as tens of MiB.
//
// Only the thread that called start() is counted, one meter per thread at a
// time. A realloc counts its whole new size (it may have copied); the aligned
// allocations (posix_memalign, aligned_alloc, memalign, valloc) count as a
// malloc does. A program measures with it by linking vx4AllocationMeter.
class AllocationMeter
{
public:
    // Starts counting on the calling thread.
    void start();

    // Since start(), on the thread that called it.
    quint64 allocatedBytes() const;
    quint64 freedBytes() const;
    // The largest single block allocated (or reallocated to) since start().
    quint64 largestBlock() const;
    // The largest single block freed since start().
    quint64 largestFreed() const;
    // How many blocks were allocated (a realloc counts as one).
    quint64 allocations() const;
    // The largest block made anew by malloc or calloc (a realloc that grows
    // a block in place of another is left out: a buffer filling up as it
    // reads, say), and the largest one given back by free alone. A whole
    // message copied or converted shows in the first, one let go in the
    // second.
    quint64 largestFreshBlock() const;
    quint64 largestReleased() const;

    // Of every thread of the process: the bytes of the blocks allocated and
    // not yet freed, by whichever thread. This is what the program holds,
    // apart from what the allocator keeps of freed blocks (pages not yet
    // returned, the arenas of however many threads ran), which resident
    // memory counts and load changes.
    static qint64 heldBytes();
    // The most held at once since resetHeldPeak(), or since the start.
    static qint64 heldPeak();
    // Starts the peak afresh from what is held now.
    static void resetHeldPeak();

    // Whether the interposition reaches this program, Qt's libraries
    // included. A test holding a thread to a figure checks this first, so a
    // meter that stopped counting can't pass it.
    static bool active();

private:
    quint64 m_allocatedAtStart = 0;
    quint64 m_freedAtStart = 0;
    quint64 m_allocationsAtStart = 0;
};
