#include "logcapture.h"
#include "patience.h"
#include "ptypair.h"
#include "shared/serialport/desktopserialport.h"
#include "testrunner.h"

#include <QSerialPort>
#include <QThread>
#include <QtTest>
#include <memory>

class TestDesktopSerialPort : public QObject
{
    Q_OBJECT
    // What the port sent, `size` bytes of it: QSerialPort writes from the
    // event loop, so the loop runs while the master side is read.
    QByteArray receivedWhileTheLoopRuns(qsizetype size)
    {
        QByteArray bytes;
        (void)QTest::qWaitFor([&] { // the caller checks what came
            bytes += m_pty->receive(0);
            return bytes.size() >= size;
        }, kEventPatienceMs);
        return bytes;
    }

private slots:
    void init()
    {
        m_pty = std::make_unique<PtyPair>();
        QVERIFY(m_pty->isValid());
        m_name = m_pty->slavePath();
    }
    void cleanup() { m_pty.reset(); }

    void secondOpenKeepsTheFirstBaudRate()
    {
        DesktopSerialPort serial;
        QVERIFY(!serial.isOpen(m_name));
        QVERIFY(serial.open(m_name, 9600));
        QVERIFY(serial.open(m_name, 115200));
        QVERIFY(serial.isOpen(m_name));
        const auto ports = serial.findChildren<QSerialPort *>();
        QCOMPARE(ports.size(), 1);
        QCOMPARE(ports.first()->baudRate(), 9600);
        QCOMPARE(ports.first()->dataBits(), QSerialPort::Data8);
        QCOMPARE(ports.first()->parity(), QSerialPort::NoParity);
        QCOMPARE(ports.first()->stopBits(), QSerialPort::OneStop);

        serial.write(m_name, "ping");
        QCOMPARE(receivedWhileTheLoopRuns(4), QByteArray("ping"));

        serial.close(m_name);
        QVERIFY(!serial.isOpen(m_name));
        serial.close(m_name); // not open: nothing
        serial.write(m_name, "lost");
        QCOMPARE(m_pty->receive(100), QByteArray());
    }

    void readGivesTheLastArrivalOnly()
    {
        DesktopSerialPort serial;
        QVERIFY(serial.open(m_name, 9600));
        QSignalSpy arrivals(&serial, &ISerialPort::newReadData);
        QCOMPARE(serial.read(m_name), QByteArray());

        m_pty->send("first");
        QVERIFY(arrivals.wait(kEventPatienceMs));
        QCOMPARE(arrivals.at(0).at(0).toString(), m_name);
        QCOMPARE(arrivals.at(0).at(1).toByteArray(), QByteArray("first"));
        m_pty->send("second");
        QVERIFY(arrivals.wait(kEventPatienceMs));
        QCOMPARE(serial.read(m_name), QByteArray("second"));
        QCOMPARE(serial.read(m_name), QByteArray("second")); // reading keeps it
        QCOMPARE(serial.read("/dev/never-opened"), QByteArray());

        serial.close(m_name);
        QCOMPARE(serial.read(m_name), QByteArray());
    }

    void failedOpenLogsOneQuotedLine()
    {
        LogCapture log;
        DesktopSerialPort serial;
        QSignalSpy errors(&serial, &ISerialPort::error);
        const QString name = QStringLiteral("/nonexistent/tty\"7");
        QVERIFY(!serial.open(name, 9600));
        QVERIFY(!serial.isOpen(name));
        QVERIFY(serial.findChildren<QSerialPort *>().isEmpty());
        QCOMPARE(errors.size(), 0);
        const auto lines = log.lines();
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines.at(0).level, 0);
        QCOMPARE(QByteArray(lines.at(0).function), QByteArray("DesktopSerialPort::openInternal"));
        QVERIFY2(lines.at(0).message.startsWith(
                     "[SERIAL] op=open port=\"/nonexistent/tty\\\"7\" status=failed "
                     "msg=\"Устройство не найдено\" detail=\""),
                 qPrintable(lines.at(0).message));
    }

    void errorTexts_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("no error") << 0 << "Нет ошибок";
        QTest::newRow("permission") << 2 << "Нет прав";
        QTest::newRow("resource") << 6 << "Ресурс не найден";
        QTest::newRow("not open") << 10 << "Неудалось открыть порт";
        QTest::newRow("unknown") << 8 << "Неизвестная ошибка";
        QTest::newRow("a code outside the table") << 42 << "Неизвестная ошибка";
        QTest::newRow("a negative code") << -1 << "Неизвестная ошибка";
    }
    void errorTexts()
    {
        QFETCH(int, code);
        QFETCH(QString, text);
        QCOMPARE(DesktopSerialPort::serialPortErrorText(code), text);
    }

    // The device vanishing is reported first, while the port is still open;
    // the port then closes itself and forgets its last arrival.
    void lostDeviceReportsThenCloses()
    {
        DesktopSerialPort serial;
        QVERIFY(serial.open(m_name, 9600));
        QSignalSpy arrivals(&serial, &ISerialPort::newReadData);
        m_pty->send("x");
        QVERIFY(arrivals.wait(kEventPatienceMs));

        QStringList messages;
        bool openAtFirstError = false;
        connect(&serial, &ISerialPort::error, this, [&](const QString &name, const QString &message) {
            QCOMPARE(name, m_name);
            if (messages.isEmpty())
                openAtFirstError = serial.isOpen(m_name) && serial.read(m_name) == "x";
            messages << message;
        });
        m_pty->closeMaster();
        QTRY_VERIFY(!messages.isEmpty());
        QVERIFY(openAtFirstError);
        if (!messages.contains("Ресурс не найден") && messages.first() == "Ошибка чтения")
            QSKIP("this Qt reports a vanished pty as a read error, not a resource error");
        QTRY_VERIFY(!serial.isOpen(m_name));
        QCOMPARE(serial.read(m_name), QByteArray());
    }

    void callsFromAnotherThreadRunOnTheOwnerThread()
    {
        DesktopSerialPort serial;
        bool opened = false;
        bool openSeen = false;
        std::unique_ptr<QThread> worker(QThread::create([&] {
            opened = serial.open(m_name, 19200);
            openSeen = serial.isOpen(m_name);
            serial.write(m_name, "from worker");
            serial.setDtrRts(m_name, true, false);
        }));
        worker->start();
        QTRY_VERIFY(worker->isFinished()); // the GUI loop serves the worker's calls
        QVERIFY(opened && openSeen);
        QCOMPARE(receivedWhileTheLoopRuns(11), QByteArray("from worker"));
        const auto ports = serial.findChildren<QSerialPort *>();
        QCOMPARE(ports.size(), 1);
        QCOMPARE(ports.first()->thread(), serial.thread());
        QCOMPARE(ports.first()->flowControl(), QSerialPort::NoFlowControl);

        QThread *arrivalThread = nullptr;
        connect(&serial, &ISerialPort::newReadData, this,
                [&] { arrivalThread = QThread::currentThread(); }, Qt::DirectConnection);
        m_pty->send("answer");
        QTRY_VERIFY(arrivalThread);
        QCOMPARE(arrivalThread, serial.thread());
        serial.close(m_name);
    }

private:
    std::unique_ptr<PtyPair> m_pty;
    QString m_name;
};

VX4_REGISTER_TEST(TestDesktopSerialPort)
#include "tst_desktopserialport.moc"
