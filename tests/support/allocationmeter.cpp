#include "allocationmeter.h"

#include <QByteArray>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <malloc.h>

// glibc's own entry points, which the definitions below forward to.
extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *block, size_t size);
void __libc_free(void *block);
void *__libc_memalign(size_t alignment, size_t size);
void *__libc_valloc(size_t size);
void *__libc_pvalloc(size_t size);
}

namespace {

// Initial-exec TLS of the executable: reading it never allocates, so the
// allocator may use it from any thread, also while a thread starts.
#define VX4_THREAD_COUNTER static thread_local __attribute__((tls_model("initial-exec"))) std::size_t
VX4_THREAD_COUNTER t_allocated = 0;
VX4_THREAD_COUNTER t_freed = 0;
VX4_THREAD_COUNTER t_largest = 0;
VX4_THREAD_COUNTER t_largestFreed = 0;
VX4_THREAD_COUNTER t_allocations = 0;
VX4_THREAD_COUNTER t_largestFresh = 0;
VX4_THREAD_COUNTER t_largestReleased = 0;
#undef VX4_THREAD_COUNTER

// Of the whole process: constant-initialised, so counting from the first
// block any library allocates.
std::atomic<qint64> g_held{0};
std::atomic<qint64> g_heldPeak{0};

inline void noteHeld(qint64 change)
{
    const qint64 now = g_held.fetch_add(change, std::memory_order_relaxed) + change;
    qint64 peak = g_heldPeak.load(std::memory_order_relaxed);
    while (now > peak && !g_heldPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

inline std::size_t noteAllocated(void *block)
{
    if (!block)
        return 0;
    const std::size_t size = malloc_usable_size(block);
    noteHeld(qint64(size));
    t_allocated += size;
    ++t_allocations;
    if (size > t_largest)
        t_largest = size;
    return size;
}

// A block made anew (not grown in place of another): a copy of a whole
// message shows as one.
inline void noteFresh(void *block)
{
    const std::size_t size = noteAllocated(block);
    if (size > t_largestFresh)
        t_largestFresh = size;
}

inline void noteFreedSize(std::size_t size)
{
    noteHeld(-qint64(size));
    t_freed += size;
    if (size > t_largestFreed)
        t_largestFreed = size;
}

inline void noteFreed(void *block)
{
    if (block)
        noteFreedSize(malloc_usable_size(block));
}

// An aligned block counts when it is made, as a malloc does: free counts
// it when it goes in any case.
inline void *noteAligned(void *block)
{
    noteFresh(block);
    return block;
}

} // namespace

extern "C" {

void *malloc(size_t size)
{
    void *block = __libc_malloc(size);
    noteFresh(block);
    return block;
}

void *calloc(size_t count, size_t size)
{
    void *block = __libc_calloc(count, size);
    noteFresh(block);
    return block;
}

void *realloc(void *block, size_t size)
{
    // The old block is counted as freed and the new one as allocated: a
    // growing buffer may have been copied whole. Its size is read before
    // realloc runs: afterwards the block may be gone (realloc(p, 0) frees
    // it, a moved large block is unmapped).
    const std::size_t before = block ? malloc_usable_size(block) : 0;
    void *grown = __libc_realloc(block, size);
    if (!block) {
        noteFresh(grown);
    } else if (size == 0) {
        noteFreedSize(before);
    } else if (grown) {
        noteFreedSize(before);
        noteAllocated(grown);
    } // else failed: the old block stays as it was
    return grown;
}

void *memalign(size_t alignment, size_t size)
{
    return noteAligned(__libc_memalign(alignment, size));
}

void *aligned_alloc(size_t alignment, size_t size)
{
    return noteAligned(__libc_memalign(alignment, size));
}

int posix_memalign(void **result, size_t alignment, size_t size)
{
    // glibc's own checks: a power of two that is a multiple of a pointer.
    if (alignment % sizeof(void *) != 0 || alignment == 0 || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void *block = __libc_memalign(alignment, size);
    if (!block)
        return ENOMEM;
    *result = noteAligned(block);
    return 0;
}

void *valloc(size_t size)
{
    return noteAligned(__libc_valloc(size));
}

void *pvalloc(size_t size)
{
    return noteAligned(__libc_pvalloc(size));
}

void free(void *block)
{
    noteFreed(block);
    if (block) {
        const std::size_t size = malloc_usable_size(block);
        if (size > t_largestReleased)
            t_largestReleased = size;
    }
    __libc_free(block);
}

} // extern "C"

void AllocationMeter::start()
{
    m_allocatedAtStart = t_allocated;
    m_freedAtStart = t_freed;
    m_allocationsAtStart = t_allocations;
    t_largest = 0;
    t_largestFreed = 0;
    t_largestFresh = 0;
    t_largestReleased = 0;
}

quint64 AllocationMeter::allocatedBytes() const { return t_allocated - m_allocatedAtStart; }
quint64 AllocationMeter::freedBytes() const { return t_freed - m_freedAtStart; }
quint64 AllocationMeter::largestBlock() const { return t_largest; }
quint64 AllocationMeter::largestFreed() const { return t_largestFreed; }
quint64 AllocationMeter::allocations() const { return t_allocations - m_allocationsAtStart; }
quint64 AllocationMeter::largestFreshBlock() const { return t_largestFresh; }
quint64 AllocationMeter::largestReleased() const { return t_largestReleased; }

qint64 AllocationMeter::heldBytes() { return g_held.load(std::memory_order_relaxed); }
qint64 AllocationMeter::heldPeak() { return g_heldPeak.load(std::memory_order_relaxed); }

void AllocationMeter::resetHeldPeak()
{
    g_heldPeak.store(g_held.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

bool AllocationMeter::active()
{
    // Allocated inside Qt's library, so the check also covers calls that do
    // not come from the test program's own code.
    constexpr qsizetype probe = 3 * 1024 * 1024;
    AllocationMeter meter;
    meter.start();
    {
        QByteArray block(probe, 'x');
        block[0] = 'y';
    }
    return meter.largestBlock() >= quint64(probe) && meter.largestFreed() >= quint64(probe);
}
