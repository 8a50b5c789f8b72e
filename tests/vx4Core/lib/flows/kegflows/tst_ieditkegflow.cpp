#include "flows/kegflows/ieditkegflow.h"
#include "kegpoint.h"
#include "testrunner.h"

#include <QtTest>
#include <cmath>
#include <limits>

// What every keg flow shares: the volume check and the date rules.
class TestKegFlowBase : public QObject
{
    Q_OBJECT

private slots:
    void checkVolume_data()
    {
        QTest::addColumn<double>("volume");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("zero is refused") << 0.0 << false;
        QTest::newRow("negative is refused") << -1.0 << false;
        QTest::newRow("NaN is refused") << std::numeric_limits<double>::quiet_NaN() << false;
        QTest::newRow("the smallest positive passes") << std::numeric_limits<double>::denorm_min()
                                                      << true;
        QTest::newRow("a keg of 30 passes") << 30.0 << true;
    }
    void checkVolume()
    {
        QFETCH(double, volume);
        QFETCH(bool, accepted);
        try {
            IEditKegFlow::checkVolume(volume);
            QVERIFY(accepted);
        } catch (const AppException &e) {
            QVERIFY(!accepted);
            QCOMPARE(e.message(), QStringLiteral("Объем кеги должен быть больше нуля"));
            QCOMPARE(e.description(), QString());
        }
    }

    // Local times in Moscow (UTC+3), so a day taken in UTC would be another.
    void computeExpiry_data()
    {
        QTest::addColumn<QString>("opened");  // local time, or "" for 0
        QTest::addColumn<QString>("bestBefore");
        QTest::addColumn<int>("days");
        QTest::addColumn<QString>("expired"); // local time, or "" for 0
        QTest::addColumn<qint64>("rottedAfterOpening"); // seconds, -1 for rotted_at 0
        QTest::newRow("00:00:01 ends at 23:59:59 of the same local day")
            << "2024-03-10 12:00:00" << "2024-03-10 00:00:01" << 3 << "2024-03-10 23:59:59"
            << qint64(259200);
        QTest::newRow("23:59:59 stays in its day")
            << "2024-03-10 12:00:00" << "2024-03-11 23:59:59" << 1 << "2024-03-11 23:59:59"
            << qint64(86400);
        QTest::newRow("no best-before date stays 0")
            << "2024-03-10 12:00:00" << "" << 3 << "" << qint64(259200);
        QTest::newRow("never opened never rots") << "" << "2024-03-10 08:00:00" << 3
                                                 << "2024-03-10 23:59:59" << qint64(-1);
        QTest::newRow("no shelf life never rots")
            << "2024-03-10 12:00:00" << "" << 0 << "" << qint64(-1);
        QTest::newRow("negative shelf life never rots")
            << "2024-03-10 12:00:00" << "" << -2 << "" << qint64(-1);
    }
    void computeExpiry()
    {
        QFETCH(QString, opened);
        QFETCH(QString, bestBefore);
        QFETCH(int, days);
        QFETCH(QString, expired);
        QFETCH(qint64, rottedAfterOpening);
        LocalZone zone("Europe/Moscow");
        QCOMPARE(QDateTime::fromSecsSinceEpoch(0).offsetFromUtc(), 3 * 3600);

        const qint64 openedAt = opened.isEmpty() ? 0 : localMoment(opened);
        Keg keg;
        IEditKegFlow::computeExpiry(keg, openedAt, bestBefore.isEmpty() ? 0 : localMoment(bestBefore),
                                    days);
        QCOMPARE(keg.opened_at, openedAt);
        QCOMPARE(keg.expired_at, expired.isEmpty() ? 0 : localMoment(expired));
        QCOMPARE(keg.rotted_at, rottedAfterOpening < 0 ? 0 : openedAt + rottedAfterOpening);
        // All three travel in the keg's journal body.
        const QJsonObject body = keg.toChangedJson();
        QVERIFY(body.contains("opened_at") && body.contains("expired_at") && body.contains("rotted_at"));
        QVERIFY(!body.contains("quantity"));
    }
};

VX4_REGISTER_TEST(TestKegFlowBase)
#include "tst_ieditkegflow.moc"
