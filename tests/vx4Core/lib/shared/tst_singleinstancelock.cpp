#include "shared/datapaths.h"
#include "shared/singleinstancelock.h"
#include "tempdatadir.h"
#include "testrunner.h"

#include <QElapsedTimer>
#include <QLockFile>
#include <QtTest>
#include <memory>

class TestSingleInstanceLock : public QObject
{
    Q_OBJECT
private slots:
    void dataPathsCreateTheFolder()
    {
        TempDataDir data;
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
        QVERIFY(folder.startsWith(data.path()));
        QVERIFY(!QFileInfo::exists(folder));
        QCOMPARE(pointDbPath(), folder + QStringLiteral("/point.db"));
        QVERIFY(QFileInfo(folder).isDir());
        QCOMPARE(logsDbPath(), folder + QStringLiteral("/logs.db"));
    }

    void secondLockIsRefusedUntilTheFirstIsGone()
    {
        TempDataDir data;
        QLockFile *raw = nullptr;
        QVERIFY(SingleInstanceLock(&raw)); // creates the missing data folder
        std::unique_ptr<QLockFile> first(raw);
        QCOMPARE(first->fileName(), appLocalDataDir() + QStringLiteral("/file.lock"));

        QElapsedTimer waited;
        waited.start();
        QVERIFY(!SingleInstanceLock(&raw));
        std::unique_ptr<QLockFile> second(raw); // handed out even when refused
        QVERIFY(second);
        QVERIFY(waited.elapsed() >= 90);

        first.reset();
        QVERIFY(SingleInstanceLock(&raw));
        delete raw;
    }
};

VX4_REGISTER_TEST(TestSingleInstanceLock)
#include "tst_singleinstancelock.moc"
