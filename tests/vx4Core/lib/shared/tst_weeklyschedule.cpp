#include "shared/weeklyschedule.h"
#include "testrunner.h"

#include <QtTest>

class TestWeeklySchedule : public QObject
{
    Q_OBJECT
private slots:
    void admits_data()
    {
        QTest::addColumn<QByteArray>("schedule");
        QTest::addColumn<QString>("now"); // 2026-12-14 is a Monday
        QTest::addColumn<bool>("admitted");
        const QByteArray morning = R"({"monday":[["09:00","12:00"]]})";
        const QByteArray overnight = R"({"monday":[["22:00","02:00"]]})";
        QTest::newRow("empty schedule") << QByteArray("{}") << "2026-12-14T03:00:00" << true;
        QTest::newRow("start is inclusive") << morning << "2026-12-14T09:00:00" << true;
        QTest::newRow("end is inclusive to the millisecond") << morning << "2026-12-14T12:00:00" << true;
        QTest::newRow("just after the end") << morning << "2026-12-14T12:00:00.001" << false;
        QTest::newRow("another day is unrestricted") << morning << "2026-12-15T15:00:00" << true;
        QTest::newRow("overnight, early hours") << overnight << "2026-12-14T01:00:00" << true;
        QTest::newRow("overnight, late evening") << overnight << "2026-12-14T23:00:00" << true;
        QTest::newRow("overnight, midday") << overnight << "2026-12-14T12:00:00" << false;
        QTest::newRow("tuesday's early hours are tuesday's") << overnight << "2026-12-15T01:00:00" << true;
        QTest::newRow("short pair is skipped") << QByteArray(R"({"monday":[["09:00"]]})")
                                               << "2026-12-14T09:00:00" << false;
        QTest::newRow("unreadable start is earliest")
            << QByteArray(R"({"monday":[["x","10:00"]]})") << "2026-12-14T00:00:01" << true;
        QTest::newRow("value not an array") << QByteArray(R"({"monday":"09:00"})")
                                            << "2026-12-14T20:00:00" << true;
        QTest::newRow("second range matches")
            << QByteArray(R"({"monday":[["01:00","02:00"],["18:00","19:00"]]})")
            << "2026-12-14T18:30:00" << true;
    }
    void admits()
    {
        QFETCH(QByteArray, schedule);
        QFETCH(QString, now);
        const QDateTime at = QDateTime::fromString(now, Qt::ISODateWithMs);
        QVERIFY(at.isValid());
        QTEST(isScheduleActiveAt(weekdayNames(), QJsonDocument::fromJson(schedule).object(), at), "admitted");
    }
};

VX4_REGISTER_TEST(TestWeeklySchedule)
#include "tst_weeklyschedule.moc"
