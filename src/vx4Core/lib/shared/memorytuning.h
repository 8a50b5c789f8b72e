#pragma once

// How the process hands freed memory back to the system. By default glibc
// raises its threshold for mapping a block on its own each time such a
// block is freed, so that later large blocks (the read buffers of the peer
// server's connections among them) come from the heap, where what a burst
// of connections held stays resident after they are gone and the next
// burst adds to it. A fixed threshold keeps every large block mapped on its
// own and unmapped when freed.
class MemoryTuning
{
public:
    // What a job or a message must have built for its freed heap to be
    // handed back once it is gone.
    static constexpr unsigned long long LargeBuildBytes = 32ull * 1024 * 1024;

    // Once at start-up, before the peer server runs.
    static void returnLargeBlocks();
    // Hands the free pages of every heap back to the system: after a job
    // that built hundreds of megabytes of small objects on a pool thread,
    // whose heap would keep them resident, and the next such job on another
    // thread would add its own.
    static void returnFreed();
    // The same on a thread of the global pool (it may take milliseconds);
    // nothing once the application has ended and the pool with it.
    static void returnFreedSoon();
};
