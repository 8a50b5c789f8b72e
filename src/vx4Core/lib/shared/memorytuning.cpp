#include "memorytuning.h"

#include <QThreadPool>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void MemoryTuning::returnLargeBlocks()
{
#if defined(__GLIBC__)
    // glibc's own starting value; setting it switches the raising off.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

void MemoryTuning::returnFreed()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void MemoryTuning::returnFreedSoon()
{
    // After the application's end there is no global pool, and the process
    // is about to hand everything back anyway.
    if (QThreadPool *pool = QThreadPool::globalInstance())
        pool->start(&MemoryTuning::returnFreed);
}
