#include "logcapture.h"
#include "ptypair.h"
#include "shared/serialport/callbackserialsubscribe.h"
#include "shared/serialport/evotorscannerbridge.h"
#include "shared/serialport/nativeserialport.h"
#include "testrunner.h"

#include <QThread>
#include <QtTest>
#include <memory>

// The singleton lives for the whole program: these cases share it, and the
// first one makes it from a worker thread.
class TestNativeSerialPort : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        m_pty = std::make_unique<PtyPair>();
        QVERIFY(m_pty->isValid());
        m_name = m_pty->slavePath();
    }
    void cleanup()
    {
        NativeSerialPort::instance()->close(m_name);
        m_pty.reset();
    }

    void instanceFirstCalledFromAWorkerStillServesCalls()
    {
        NativeSerialPort *serial = nullptr;
        std::unique_ptr<QThread> maker(QThread::create([&] { serial = NativeSerialPort::instance(); }));
        maker->start();
        QVERIFY(maker->wait(kEventPatienceMs));
        QVERIFY(serial);
        QCOMPARE(serial->thread(), QCoreApplication::instance()->thread());

        bool opened = false;
        std::unique_ptr<QThread> caller(QThread::create([&] { opened = serial->open(m_name, 9600); }));
        caller->start();
        QTRY_VERIFY(caller->isFinished());
        QVERIFY(opened);
        QVERIFY(serial->isOpen(m_name));

        QByteArray received;
        serial->subscribe(m_name, [&](const QByteArray &bytes) { received += bytes; }, {});
        m_pty->send("scan");
        QTRY_COMPARE(received, QByteArray("scan"));
    }

    void aNewSubscriberReplacesTheOldOne()
    {
        NativeSerialPort *serial = NativeSerialPort::instance();
        QVERIFY(serial->open(m_name, 9600));
        auto firstAlive = std::make_shared<int>(0);
        std::weak_ptr<int> firstGuard = firstAlive;
        QByteArray first, second;
        QVERIFY(serial->subscribe(
            m_name, [&first, firstAlive](const QByteArray &bytes) { first += bytes; }, {}));
        firstAlive.reset();
        QVERIFY(serial->subscribe(m_name, [&](const QByteArray &bytes) { second += bytes; }, {}));
        QVERIFY(!firstGuard.expired()); // deleted from the event loop, not in the call
        QTRY_VERIFY(firstGuard.expired());

        m_pty->send("data");
        QTRY_COMPARE(second, QByteArray("data"));
        QCOMPARE(first, QByteArray());
    }

    void aCallbackMayUnsubscribeItself()
    {
        NativeSerialPort *serial = NativeSerialPort::instance();
        QVERIFY(serial->open(m_name, 9600));
        int calls = 0;
        serial->subscribe(
            m_name,
            [&](const QByteArray &) {
                ++calls;
                serial->unsubscribe(m_name);
            },
            {});
        m_pty->send("a");
        QTRY_COMPARE(calls, 1);
        m_pty->send("b");
        QTest::qWait(200);
        QCOMPARE(calls, 1);
        serial->unsubscribe(m_name); // none left: nothing
    }

    void errorsAreLoggedAndDelivered()
    {
        NativeSerialPort *serial = NativeSerialPort::instance();
        LogCapture log;
        QMetaObject::invokeMethod(serial, "handleReadyRead", Q_ARG(QString, "ttyNone"),
                                  Q_ARG(QByteArray, "dropped"));
        QMetaObject::invokeMethod(serial, "handleError", Q_ARG(QString, "ttyNone"),
                                  Q_ARG(QString, "Ошибка \"чтения\""));
        auto lines = log.lines();
        QCOMPARE(lines.size(), 1); // bytes without subscriber leave no line
        QCOMPARE(lines.at(0).level, 2);
        QCOMPARE(lines.at(0).message,
                 QString("[SERIAL] op=error port=\"ttyNone\" msg=\"Ошибка \\\"чтения\\\"\""));
        QCOMPARE(QByteArray(lines.at(0).function), QByteArray("NativeSerialPort::handleError"));

        QStringList errors;
        QVERIFY(serial->open(m_name, 9600));
        serial->subscribe(m_name, {}, [&](const QString &message) { errors << message; });
        m_pty->closeMaster();
        QTRY_VERIFY(!errors.isEmpty());
        if (!errors.contains("Ресурс не найден") && errors.first() == "Ошибка чтения")
            QSKIP("this Qt reports a vanished pty as a read error, not a resource error");
        QTRY_VERIFY(!serial->isOpen(m_name));
    }

    void closeDropsTheSubscriberFirst()
    {
        NativeSerialPort *serial = NativeSerialPort::instance();
        QVERIFY(serial->open(m_name, 9600));
        int calls = 0;
        serial->subscribe(m_name, [&](const QByteArray &) { ++calls; }, [&](const QString &) { ++calls; });
        serial->close(m_name);
        QVERIFY(!serial->isOpen(m_name));
        m_pty->send("late");
        QTest::qWait(100);
        QCOMPARE(calls, 0);
    }

private:
    std::unique_ptr<PtyPair> m_pty;
    QString m_name;
};

class TestCallbackSerialSubscribe : public QObject
{
    Q_OBJECT
private slots:
    void emptyCallablesAreSkipped()
    {
        QString error;
        CallbackSerialSubscribe noRead({}, [&](const QString &message) { error = message; });
        noRead.onRead("ignored");
        noRead.onError("broken");
        QCOMPARE(error, QString("broken"));

        QByteArray read;
        CallbackSerialSubscribe noError([&](const QByteArray &bytes) { read = bytes; }, {});
        noError.onError("ignored");
        noError.onRead("bytes");
        QCOMPARE(read, QByteArray("bytes"));
    }

    void deletingThroughTheBaseReleasesTheCallables()
    {
        auto held = std::make_shared<int>(0);
        std::weak_ptr<int> guard = held;
        ISerialSubscribe *subscriber = new CallbackSerialSubscribe(
            [held](const QByteArray &) {}, [held](const QString &) {});
        held.reset();
        QVERIFY(!guard.expired());
        delete subscriber;
        QVERIFY(guard.expired());
    }

    void scannerBridgeRelaysEvenEmptyText()
    {
        EvotorScannerBridge *bridge = EvotorScannerBridge::instance();
        QCOMPARE(bridge, EvotorScannerBridge::instance());
        QSignalSpy scanned(bridge, &EvotorScannerBridge::textScanned);
        QVERIFY(QMetaObject::invokeMethod(bridge, "scanned", Q_ARG(QByteArray, QByteArray())));
        QVERIFY(QMetaObject::invokeMethod(bridge, "scanned", Q_ARG(QByteArray, "4601234567890")));
        QCOMPARE(scanned.size(), 2);
        QCOMPARE(scanned.at(0).at(0).toByteArray(), QByteArray());
        QCOMPARE(scanned.at(1).at(0).toByteArray(), QByteArray("4601234567890"));
    }
};

VX4_REGISTER_TEST(TestNativeSerialPort)
VX4_REGISTER_TEST(TestCallbackSerialSubscribe)
#include "tst_nativeserialport.moc"
