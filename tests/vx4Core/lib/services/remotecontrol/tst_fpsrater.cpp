#include "logcapture.h"
#include "patience.h"
#include "testrunner.h"

#include "services/remotecontrol/fpsrater.h"

#include <QSignalSpy>
#include <QtTest>

namespace {
// Ticks driven by hand: the pacer's own timer never fires while the test
// does not spin the event loop.
void stalledTicks(FpsRater &rater, int ticks)
{
    for (int i = 0; i < ticks; ++i)
        rater.trySendFrame();
}
}

class TestFpsRater : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void startAsksAtFastestPaceAndBestQuality()
    {
        FpsRater rater;
        QSignalSpy frames(&rater, &FpsRater::sendFrame);
        rater.start();
        QCOMPARE(rater.interval(), 33);
        QCOMPARE(rater.quality(), 90);
        QVERIFY(frames.wait(kEventPatienceMs));
        QCOMPARE(frames.first().first().toInt(), 90);
        rater.stop();
        QVERIFY(!rater.isActive());
    }

    void handedOverFrameAtBestPaceChangesNothing()
    {
        LogCapture log;
        FpsRater rater;
        rater.start();
        rater.trySendFrame();
        rater.onBytesWritten();
        QCOMPARE(rater.interval(), 33);
        QCOMPARE(rater.quality(), 90);
        QVERIFY(log.messages("[REMOTECONTROL]").isEmpty());
    }

    void threeStalledTicksSlowDownAndLowerQuality()
    {
        LogCapture log;
        FpsRater rater;
        QSignalSpy frames(&rater, &FpsRater::sendFrame);
        rater.start();
        rater.trySendFrame(); // the request
        stalledTicks(rater, 2);
        QCOMPARE(rater.interval(), 33);
        stalledTicks(rater, 1);
        QCOMPARE(rater.interval(), 83);
        QCOMPARE(rater.quality(), 80);
        QCOMPARE(log.messages("[REMOTECONTROL]"),
                 QStringList({"[REMOTECONTROL] op=adjustFps status=slowdown fps=12.0482",
                              "[REMOTECONTROL] op=adjustQuality status=reduce quality=80"}));
        stalledTicks(rater, 3);
        QCOMPARE(rater.interval(), 133);
        QCOMPARE(rater.quality(), 70);
        QCOMPARE(frames.count(), 1); // nothing more asked while a frame is pending
    }

    void paceAndQualityStayWithinTheirBounds()
    {
        FpsRater rater;
        QSignalSpy frames(&rater, &FpsRater::sendFrame);
        rater.start();
        rater.trySendFrame();
        int largest = 0;
        for (int i = 0; i < 200; ++i) {
            rater.trySendFrame();
            largest = std::max(largest, rater.interval());
        }
        QCOMPARE(rater.interval(), 1033); // 983 + 50: the step is not cut at 1000
        QVERIFY(largest <= 1049);
        QCOMPARE(rater.quality(), 30);
        QCOMPARE(frames.count(), 1);

        for (int i = 0; i < 200; ++i) {
            rater.onBytesWritten();
            QVERIFY(rater.interval() >= 33);
            QVERIFY(rater.quality() <= 90);
        }
        QCOMPARE(rater.interval(), 33);
        QCOMPARE(rater.quality(), 90);

        // Slowed down again: once at or above the ceiling it grows no more.
        for (int i = 0; i < 63; ++i)
            rater.trySendFrame();
        QVERIFY(rater.interval() >= 1000);
        const int top = rater.interval();
        stalledTicks(rater, 30);
        QCOMPARE(rater.interval(), top);
    }

    void stallsOfSuccessiveFramesAddUp()
    {
        FpsRater rater;
        QSignalSpy frames(&rater, &FpsRater::sendFrame);
        rater.start();
        rater.trySendFrame();
        stalledTicks(rater, 2);
        rater.onBytesWritten();
        rater.trySendFrame(); // the next frame
        QCOMPARE(frames.count(), 2);
        QCOMPARE(rater.interval(), 33);
        stalledTicks(rater, 1);
        QCOMPARE(rater.interval(), 83);
        QCOMPARE(rater.quality(), 80);
    }

    void stopAndStartClearThePendingFrame()
    {
        FpsRater rater;
        QSignalSpy frames(&rater, &FpsRater::sendFrame);
        rater.start();
        rater.trySendFrame();
        stalledTicks(rater, 3);
        QCOMPARE(rater.interval(), 83);
        rater.stop();
        rater.start();
        QCOMPARE(rater.interval(), 33);
        QCOMPARE(rater.quality(), 90);
        rater.trySendFrame();
        QCOMPARE(frames.count(), 2);
        QCOMPARE(frames.last().first().toInt(), 90);
    }
};

VX4_REGISTER_TEST(TestFpsRater)
#include "tst_fpsrater.moc"
