#include "appcore/appenv.h"
#include "pages/authpage/authpage.h"
#include "testrunner.h"

#include <QtConcurrent>
#include <QtTest>

namespace {
// Announces tables the way the server synchronisation does, from any thread.
class FakeSync : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
Q_SIGNALS:
    void tableSyncing(QString table);
};
}

class TestAuthPage : public QObject
{
    Q_OBJECT
private slots:
    void loadingCaptionFollowsTheSyncedTable()
    {
        AppEnv env;
        FakeSync sync;
        AuthPage page(&env, &sync);
        QSignalSpy status(&page, &AuthPage::loadingStatusChanged);

        // Announced on a pool thread, handled on the page's thread.
        QtConcurrent::run([&sync] { emit sync.tableSyncing(QStringLiteral("order")); }).waitForFinished();
        QTRY_COMPARE(status.size(), 1);
        QCOMPARE(page.loadingStatus(), QStringLiteral("Обновление заказов"));
        emit sync.tableSyncing(QStringLiteral("order"));
        QCOMPARE(status.size(), 2); // the same caption is announced again
        emit sync.tableSyncing(QStringLiteral("kitchen_printer"));
        QCOMPARE(page.loadingStatus(), QString());
        QCOMPARE(status.size(), 3);
    }

    void infoFollowsTheConfiguration()
    {
        AppEnv env;
        AuthPage page(&env, nullptr);
        QSignalSpy info(&page, &AuthPage::infoChanged);
        TermianlConfig terminal;
        terminal.name = QStringLiteral("Касса 2");
        env.terminalConfig.set(terminal);
        QCOMPARE(page.terminalName(), QStringLiteral("Касса 2"));
        env.supportMode.set(true);
        QCOMPARE(page.terminalName(), QStringLiteral("#support"));
        env.supportMode.set(false);
        QCOMPARE(page.terminalName(), QStringLiteral("Касса 2"));
        QCOMPARE(info.size(), 3);

        CommonConfig common;
        common.support_phone = QStringLiteral("+1 555 0100");
        common.logo = QStringLiteral("file:///tmp/logo.png");
        env.commonConfig.set(common);
        QCOMPARE(info.size(), 4);
        QCOMPARE(page.supportPhone(), QStringLiteral("+1 555 0100"));
        QCOMPARE(page.logo(), QString()); // not a web address

        env.pointDomain.set(QStringLiteral("cafe"));
        QCOMPARE(info.size(), 4); // the domain alone is read at the next change
        QCOMPARE(page.domain(), QStringLiteral("cafe"));
    }

    void versionStrings()
    {
        const QString oldVersion = QCoreApplication::applicationVersion();
        QCoreApplication::setApplicationVersion(QStringLiteral("1.0.2"));
        qApp->setProperty("VERSION_CODE", QStringLiteral("85"));
        AppEnv env;
        AuthPage page(&env, nullptr);
        QCOMPARE(page.shortVersionString(), QStringLiteral("1.0.2"));
        QCOMPARE(page.longVersionString(), QStringLiteral("1.0.2-85-stable"));
        qApp->setProperty("VERSION_CODE", QVariant());
        QCoreApplication::setApplicationVersion(oldVersion);

        // Every entry names an interface and carries a dotted IPv4 address.
        for (const QVariant &entry : page.networkInfo()) {
            const QVariantMap map = entry.toMap();
            QVERIFY(!map.value(QStringLiteral("name")).toString().isEmpty());
            QCOMPARE(map.value(QStringLiteral("ip")).toString().count(QLatin1Char('.')), 3);
            QVERIFY(map.value(QStringLiteral("ip")).toString() != QLatin1String("127.0.0.1"));
            QCOMPARE(map.value(QStringLiteral("mask")).toString().count(QLatin1Char('.')), 3);
        }
    }
};

VX4_REGISTER_TEST(TestAuthPage)
#include "tst_authpage.moc"
