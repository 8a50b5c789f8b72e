#include "appcore/appenv.h"
#include "testrunner.h"

#include <QSignalSpy>
#include <QTest>
#include <QtConcurrent>

namespace {
Shift shift(const QString &uuid, qlonglong updatedAt, const QString &comment = {})
{
    Shift s;
    s.uuid = uuid;
    s.updated_at = updatedAt;
    s.created_comment = comment;
    return s;
}
}

// A variable stores a value and signals only on a real change by its type's
// test; writes from other threads land on the variable's own thread.
class TestEnvVariables : public QObject
{
    Q_OBJECT
private slots:
    void equalValuesEmitNothing()
    {
        EnvVariable<QString> text(QStringLiteral("a"));
        EnvVariable<qlonglong> number(5);
        EnvVariable<bool> flag;
        QSignalSpy textSpy(&text, &PrivateEnvVariable::changed);
        QSignalSpy numberSpy(&number, &PrivateEnvVariable::changed);
        QSignalSpy flagSpy(&flag, &PrivateEnvVariable::changed);

        text.set(QStringLiteral("a"));
        number.set(5);
        flag.set(false);
        QCOMPARE(textSpy.count() + numberSpy.count() + flagSpy.count(), 0);

        text.set(QStringLiteral("b"));
        number.set(6);
        flag.set(true);
        QCOMPARE(textSpy.count() + numberSpy.count() + flagSpy.count(), 3);
        QCOMPARE(text.get(), QStringLiteral("b"));
    }

    void entitiesCompareIdentityAndUpdatedAt()
    {
        EnvVariable<Shift> general;
        general.set(shift("s1", 10, "opened"));
        QSignalSpy spy(&general, &PrivateEnvVariable::changed);

        general.set(shift("s1", 10, "edited"));
        QCOMPARE(spy.count(), 0);
        QCOMPARE(general.get().created_comment, QStringLiteral("opened"));

        general.set(shift("s1", 11, "edited"));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(general.get().created_comment, QStringLiteral("edited"));

        EnvVariable<User> user;
        User a;
        a.id = 7;
        a.updated_at = 3;
        a.firstname = QStringLiteral("Anna");
        user.set(a);
        QSignalSpy userSpy(&user, &PrivateEnvVariable::changed);
        User renamed = a;
        renamed.firstname = QStringLiteral("Olga");
        user.set(renamed);
        QCOMPARE(userSpy.count(), 0);
        QCOMPARE(user.get().firstname, QStringLiteral("Anna"));
    }

    void recordsCompareTheirJsonForm()
    {
        EnvVariable<DeliveryConfig> delivery;
        DeliveryConfig flagged;
        flagged.hasActiveSource = true; // not part of the JSON form
        QSignalSpy spy(&delivery, &PrivateEnvVariable::changed);
        delivery.set(flagged);
        QCOMPARE(spy.count(), 0);
        QVERIFY(!delivery.get().hasActiveSource);

        SyncConfig faster;
        faster.http_sync_ms = 1000;
        EnvVariable<SyncConfig> sync;
        QSignalSpy syncSpy(&sync, &PrivateEnvVariable::changed);
        sync.set(faster);
        QCOMPARE(syncSpy.count(), 1);
    }

    void lockVariableSignalsEveryWriteUntilLocked()
    {
        LockEnvVariable<QString> domain;
        QSignalSpy spy(&domain, &PrivateEnvVariable::changed);
        domain.set(QString());
        domain.set(QStringLiteral("cafe"));
        domain.set(QStringLiteral("cafe"));
        QCOMPARE(spy.count(), 3);

        domain.locked = true;
        domain.set(QStringLiteral("other"));
        QCOMPARE(spy.count(), 3);
        QCOMPARE(domain.get(), QStringLiteral("cafe"));
    }

    void constVariableHoldsItsValue()
    {
        ConstEnvVariable<QString> version(QStringLiteral("1.0.2"));
        QCOMPARE(version.get(), QStringLiteral("1.0.2"));
        EnvVariable<bool> flag;
        QVERIFY(!flag.get());
    }

    // A flow on the pool sets the variable: the value changes, and watchers
    // hear of it, on the variable's thread only.
    void writesFromWorkersAreQueuedToTheOwnerThread()
    {
        EnvVariable<QString> text;
        QThread *signalThread = nullptr;
        connect(&text, &PrivateEnvVariable::changed, &text,
                [&] { signalThread = QThread::currentThread(); }, Qt::DirectConnection);

        QString seenOnWorker;
        QtConcurrent::run([&] {
            text.set(QStringLiteral("from worker"));
            seenOnWorker = text.get(); // not applied yet: the write is queued
        }).waitForFinished();
        QVERIFY(seenOnWorker.isEmpty());
        QTRY_COMPARE(text.get(), QStringLiteral("from worker"));
        QCOMPARE(signalThread, QThread::currentThread());
    }

    // A worker that writes and then locks must not lose its own write.
    void lockIsJudgedWhenTheWriteIsMade()
    {
        LockEnvVariable<QString> uuid;
        QtConcurrent::run([&] {
            uuid.set(QStringLiteral("terminal-1"));
            uuid.locked = true;
            uuid.set(QStringLiteral("terminal-2"));
        }).waitForFinished();
        QTRY_COMPARE(uuid.get(), QStringLiteral("terminal-1"));
        QTest::qWait(10);
        QCOMPARE(uuid.get(), QStringLiteral("terminal-1"));
    }
};

VX4_REGISTER_TEST(TestEnvVariables)
#include "tst_envvariable.moc"
