#include "allocationmeter.h"
#include "testrunner.h"

#include <QtTest>
#include <cstdlib>
#include <malloc.h>
#include <thread>

namespace {
constexpr size_t MiB = 1024 * 1024;

enum class Aligned { PosixMemalign, AlignedAlloc, Memalign };

void *allocateAligned(Aligned kind, size_t alignment, size_t bytes)
{
    switch (kind) {
    case Aligned::PosixMemalign: {
        void *block = nullptr;
        return posix_memalign(&block, alignment, bytes) == 0 ? block : nullptr;
    }
    case Aligned::AlignedAlloc:
        return aligned_alloc(alignment, bytes);
    case Aligned::Memalign:
        return memalign(alignment, bytes);
    }
    return nullptr;
}
}

Q_DECLARE_METATYPE(Aligned)

// Every way a block is made or given back reaches the meter, and none of
// them reads a block after it is gone.
class TestAllocationMeter : public QObject
{
    Q_OBJECT
private slots:
    void alignedBlocksCountWhenMade_data()
    {
        QTest::addColumn<Aligned>("kind");
        QTest::newRow("posix_memalign") << Aligned::PosixMemalign;
        QTest::newRow("aligned_alloc") << Aligned::AlignedAlloc;
        QTest::newRow("memalign") << Aligned::Memalign;
    }

    void alignedBlocksCountWhenMade()
    {
        QFETCH(Aligned, kind);
        QVERIFY(AllocationMeter::active());
        AllocationMeter meter;
        meter.start();
        void *volatile block = allocateAligned(kind, 64, 3 * MiB);
        const quint64 allocated = meter.allocatedBytes();
        const quint64 blocks = meter.allocations();
        const quint64 largest = meter.largestFreshBlock();
        free(block);
        const quint64 freed = meter.freedBytes();
        QVERIFY(block);
        QCOMPARE(blocks, quint64(1));
        QVERIFY2(allocated >= 3 * MiB && largest >= 3 * MiB,
                 qPrintable(QStringLiteral("%1 bytes allocated, largest block %2").arg(allocated).arg(largest)));
        QCOMPARE(freed, allocated);
    }

    // A block larger than any glibc keeps in its heap is unmapped as soon
    // as realloc(p, 0) frees it: reading its size afterwards would fault.
    void reallocToNothingCountsTheBlockFreed()
    {
        AllocationMeter meter;
        meter.start();
        void *volatile block = malloc(64 * MiB);
        QVERIFY(block);
        void *gone = realloc(block, 0);
        const quint64 allocated = meter.allocatedBytes();
        const quint64 freed = meter.freedBytes();
        QVERIFY(!gone);
        QVERIFY(allocated >= 64 * MiB);
        QCOMPARE(freed, allocated);
    }

    // What the process holds counts a block from its allocation to its
    // free, on whichever threads they happen, grown ones at their new size;
    // the peak keeps the most held at once.
    void heldBytesFollowBlocksAcrossThreads()
    {
        AllocationMeter::resetHeldPeak();
        const qint64 before = AllocationMeter::heldBytes();
        void *block = nullptr;
        std::thread([&block] { block = malloc(16 * MiB); }).join();
        QVERIFY(block);
        const qint64 allocated = AllocationMeter::heldBytes() - before;
        block = realloc(block, 48 * MiB);
        QVERIFY(block);
        const qint64 grown = AllocationMeter::heldBytes() - before;
        std::thread([block] { free(block); }).join();
        const qint64 after = AllocationMeter::heldBytes() - before;
        const qint64 peak = AllocationMeter::heldPeak() - before;
        qInfo() << "held after malloc" << allocated << "realloc" << grown << "free" << after << "peak" << peak;
        // Beside the block, a thread's start and end allocate little.
        constexpr qint64 Slack = 1 * MiB;
        QVERIFY(allocated >= qint64(16 * MiB) && allocated < qint64(16 * MiB) + Slack);
        QVERIFY(grown >= qint64(48 * MiB) && grown < qint64(48 * MiB) + Slack);
        QVERIFY(qAbs(after) < Slack);
        QVERIFY(peak >= qint64(48 * MiB) && peak < qint64(48 * MiB) + 2 * Slack);
    }
};

VX4_REGISTER_TEST(TestAllocationMeter)
#include "tst_allocationmeter.moc"
