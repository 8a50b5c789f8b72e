#include "access/servicemenuaccess.h"

#include "tempdatadir.h"
#include "testrunner.h"

#include <QSettings>
#include <QStandardPaths>
#include <QTest>

class TestServiceMenuAccess : public QObject {
    Q_OBJECT

private:
    static QString todaysCode(const QByteArray &secret)
    {
        return ServiceMenuAccess::codeFor(secret, QDate::currentDate());
    }
    static QString wrongCode(const QByteArray &secret)
    {
        const QString right = todaysCode(secret);
        return right == QLatin1String("0000") ? QStringLiteral("1111") : QStringLiteral("0000");
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("vx4-tests"));
        QCoreApplication::setApplicationName(QStringLiteral("servicemenuaccess"));
    }

    void codeDependsOnSecretAndDate()
    {
        const QDate day(2026, 12, 13);
        const QString code = ServiceMenuAccess::codeFor("secret-a", day);
        QCOMPARE(code.size(), 4);
        QVERIFY(code.at(0).isDigit() && code.at(3).isDigit());
        QCOMPARE(ServiceMenuAccess::codeFor("secret-a", day), code);
        // Ten days and ten secrets: a code that followed the date alone, or
        // ignored it, would repeat throughout.
        QSet<QString> byDate;
        QSet<QString> bySecret;
        for (int i = 0; i < 10; ++i) {
            byDate.insert(ServiceMenuAccess::codeFor("secret-a", day.addDays(i)));
            bySecret.insert(ServiceMenuAccess::codeFor("secret-" + QByteArray::number(i), day));
        }
        QVERIFY(byDate.size() >= 8);
        QVERIFY(bySecret.size() >= 8);
    }

    void rightCodeIsAcceptedWrongRejected()
    {
        ServiceMenuAccess access;
        access.setSecret("installation");
        QCOMPARE(access.check(wrongCode("installation")), int(ServiceMenuAccess::Rejected));
        QCOMPARE(access.check(todaysCode("installation")), int(ServiceMenuAccess::Accepted));
        QCOMPARE(access.check(QString()), int(ServiceMenuAccess::Rejected));
    }

    void wrongCodesLockTheCheckAndTheLockDoubles()
    {
        ServiceMenuAccess access;
        access.setSecret("installation");
        access.setFirstLockMs(150);
        const QString wrong = wrongCode("installation");
        for (int i = 1; i < ServiceMenuAccess::freeAttempts; ++i)
            QCOMPARE(access.check(wrong), int(ServiceMenuAccess::Rejected));
        QCOMPARE(access.secondsLocked(), 0);
        QCOMPARE(access.check(wrong), int(ServiceMenuAccess::Rejected));
        QCOMPARE(access.secondsLocked(), 1);
        // While locked even the right code is not looked at.
        QCOMPARE(access.check(todaysCode("installation")), int(ServiceMenuAccess::Locked));

        QTRY_COMPARE_WITH_TIMEOUT(access.secondsLocked(), 0, 1000);
        QElapsedTimer second;
        second.start();
        QCOMPARE(access.check(wrong), int(ServiceMenuAccess::Rejected));
        QCOMPARE(access.check(wrong), int(ServiceMenuAccess::Locked));
        QTRY_COMPARE_WITH_TIMEOUT(access.secondsLocked(), 0, 2000);
        QVERIFY2(second.elapsed() >= 280, "the second lock lasts twice the first");

        // The right code ends the series: the next miss is free again.
        QCOMPARE(access.check(todaysCode("installation")), int(ServiceMenuAccess::Accepted));
        QCOMPARE(access.check(wrong), int(ServiceMenuAccess::Rejected));
        QCOMPARE(access.secondsLocked(), 0);
    }

    void secretIsMadeOnceAndKept()
    {
        TempDataDir home;
        QString first;
        {
            ServiceMenuAccess access;
            QCOMPARE(access.check(QStringLiteral("x")), int(ServiceMenuAccess::Rejected));
            const QByteArray stored = QByteArray::fromHex(
                QSettings().value(QLatin1String(ServiceMenuAccess::secretKey)).toByteArray());
            QCOMPARE(stored.size(), 32);
            first = todaysCode(stored);
        }
        ServiceMenuAccess again;
        QCOMPARE(again.check(first), int(ServiceMenuAccess::Accepted));
    }
};

VX4_REGISTER_TEST(TestServiceMenuAccess)
#include "tst_servicemenuaccess.moc"
