#include "fakeclock.h"
#include "testrunner.h"

#include "models/minutetimer.h"
#include "models/weeklyschedule.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

namespace {
// 2026-01-12 is a Monday.
QDateTime monday(const QString &time)
{
    return QDateTime(QDate(2026, 1, 12), QTime::fromString(time, QStringLiteral("hh:mm:ss.zzz")));
}
}

class TestWeeklySchedule : public QObject
{
    Q_OBJECT
private slots:
    void admits_data()
    {
        QTest::addColumn<QString>("schedule");
        QTest::addColumn<QString>("now");
        QTest::addColumn<bool>("admitted");

        const QString office = R"({"monday": [["09:00", "18:00"]]})";
        const QString night = R"({"monday": [["22:00", "02:00"]]})";
        QTest::newRow("an empty schedule admits any time") << "{}" << "03:00:00.000" << true;
        QTest::newRow("keys of other days leave today free")
            << R"({"tuesday": [["09:00", "10:00"]]})" << "03:00:00.000" << true;
        QTest::newRow("an empty array leaves the day free") << R"({"monday": []})" << "03:00:00.000" << true;
        QTest::newRow("a value that is no array leaves the day free")
            << R"({"monday": "09:00"})" << "03:00:00.000" << true;
        QTest::newRow("keys match exactly") << R"({"Monday": [["09:00", "10:00"]]})" << "03:00:00.000" << true;
        QTest::newRow("a millisecond before the start") << office << "08:59:59.999" << false;
        QTest::newRow("the start itself") << office << "09:00:00.000" << true;
        QTest::newRow("the end itself") << office << "18:00:00.000" << true;
        QTest::newRow("a millisecond after the end") << office << "18:00:00.001" << false;
        QTest::newRow("over midnight, early hours") << night << "01:30:00.000" << true;
        QTest::newRow("over midnight, late evening") << night << "23:30:00.000" << true;
        QTest::newRow("over midnight, midday") << night << "12:00:00.000" << false;
        QTest::newRow("a single instant") << R"({"monday": [["10:00", "10:00"]]})" << "10:00:00.000" << true;
        QTest::newRow("just after a single instant")
            << R"({"monday": [["10:00", "10:00"]]})" << "10:00:00.001" << false;
        QTest::newRow("a second window admits")
            << R"({"monday": [["09:00", "10:00"], ["12:00", "13:00"]]})" << "12:30:00.000" << true;
        QTest::newRow("only short windows refuse the whole day")
            << R"({"monday": [["09:00"]]})" << "09:00:00.000" << false;
        QTest::newRow("an unreadable start runs from midnight")
            << R"({"monday": [["nine", "10:00"]]})" << "00:00:00.000" << true;
        QTest::newRow("an unreadable start still ends")
            << R"({"monday": [["nine", "10:00"]]})" << "10:00:01.000" << false;
        QTest::newRow("an unreadable end runs to midnight")
            << R"({"monday": [["22:00", 5]]})" << "23:59:59.999" << true;
        QTest::newRow("an unreadable end still starts")
            << R"({"monday": [["22:00", 5]]})" << "21:00:00.000" << false;
        QTest::newRow("two unreadable bounds admit nothing")
            << R"({"monday": [["x", "y"]]})" << "12:00:00.000" << false;
    }

    void admits()
    {
        QFETCH(QString, schedule);
        QFETCH(QString, now);
        QFETCH(bool, admitted);
        const QJsonObject object = QJsonDocument::fromJson(schedule.toUtf8()).object();
        QCOMPARE(isScheduleActiveNow(weekdayNames(), object, monday(now)), admitted);
    }

    void weekdayNamesFollowQtNumbering()
    {
        const QMap<int, QString> names = weekdayNames();
        QCOMPARE(names.size(), 7);
        QCOMPARE(names.value(1), QStringLiteral("monday"));
        QCOMPARE(names.value(7), QStringLiteral("sunday"));
    }

    void timerAimsAtTheNextWholeMinute_data()
    {
        QTest::addColumn<QString>("armedAt");
        QTest::addColumn<int>("waitMs");
        QTest::newRow("mid-minute") << "12:00:42.300" << 17700;
        QTest::newRow("at second 0 a whole minute") << "12:00:00.000" << 60000;
        QTest::newRow("at second 59") << "12:00:59.000" << 1000;
    }

    void timerAimsAtTheNextWholeMinute()
    {
        QFETCH(QString, armedAt);
        QFETCH(int, waitMs);
        FakeClock clock(monday(armedAt));
        MinuteTimer timer;
        timer.setClock(clock.source());
        QSignalSpy fired(&timer, &MinuteTimer::timeout);
        timer.start();
        QVERIFY(timer.isActive());
        QVERIFY(qAbs(timer.remainingTime() - waitMs) <= 50);
        QCOMPARE(fired.count(), 0);
    }

    void timerNeverFiresBeforeTheMinute()
    {
        FakeClock clock(monday("12:00:30.000"));
        MinuteTimer timer;
        timer.setClock(clock.source());
        QSignalSpy fired(&timer, &MinuteTimer::timeout);
        timer.start();

        clock.advance(29); // woken at 12:00:59, a second early
        timer.onMinuteTimeOut();
        QCOMPARE(fired.count(), 0);
        QVERIFY(qAbs(timer.remainingTime() - 1000) <= 50);

        clock.advance(1);
        timer.onMinuteTimeOut();
        QCOMPARE(fired.count(), 1);
        QVERIFY(qAbs(timer.remainingTime() - 60000) <= 50);
    }

    void timerStopsFromItsOwnHandler()
    {
        FakeClock clock(monday("12:00:59.990"));
        MinuteTimer timer;
        timer.setClock(clock.source());
        QSignalSpy fired(&timer, &MinuteTimer::timeout);
        connect(&timer, &MinuteTimer::timeout, &timer, &MinuteTimer::stop);
        timer.start();
        clock.advance(1);
        QTRY_COMPARE(fired.count(), 1); // the real timer fires after 10 ms
        QVERIFY(!timer.isActive());
        QCOMPARE(timer.remainingTime(), -1);
        QTest::qWait(50);
        QCOMPARE(fired.count(), 1);
    }

    void stoppedTimerEmitsNothing()
    {
        FakeClock clock(monday("12:00:59.980"));
        MinuteTimer timer;
        timer.setClock(clock.source());
        QSignalSpy fired(&timer, &MinuteTimer::timeout);
        timer.start();
        timer.stop();
        clock.advance(1);
        QTest::qWait(60);
        QCOMPARE(fired.count(), 0);
    }
};

VX4_REGISTER_TEST(TestWeeklySchedule)
#include "tst_weeklyschedule.moc"
