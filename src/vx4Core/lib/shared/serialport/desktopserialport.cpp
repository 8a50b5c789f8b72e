#include "desktopserialport.h"

#include "shared/logging.h"

#include <QMetaObject>
#include <QMutexLocker>
#include <QPointer>
#include <QSerialPortInfo>
#include <QThread>

namespace {
// Runs `body` on `owner`'s thread and returns its result; from another thread
// the caller waits for it. `fallback` when the call cannot be made.
template<typename R, typename F>
R runOnSerialOwnerThread(QObject *owner, F body, R fallback)
{
    if (QThread::currentThread() == owner->thread())
        return body();
    R result = fallback;
    if (!QMetaObject::invokeMethod(owner, [&result, &body] { result = body(); },
                                   Qt::BlockingQueuedConnection))
        return fallback;
    return result;
}

template<typename F>
void runOnSerialOwnerThread(QObject *owner, F body)
{
    if (QThread::currentThread() == owner->thread()) {
        body();
        return;
    }
    QMetaObject::invokeMethod(owner, body, Qt::BlockingQueuedConnection);
}
}

DesktopSerialPort::DesktopSerialPort(QObject *parent) : ISerialPort(parent) {}

QStringList DesktopSerialPort::availablePorts()
{
    QStringList names;
    const auto infos = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : infos)
        names.append(info.portName());
    return names;
}

bool DesktopSerialPort::open(const QString &portName, int baudRate)
{
    return runOnSerialOwnerThread(
        this, [&] { return openInternal(portName, baudRate); }, false);
}

void DesktopSerialPort::close(const QString &portName)
{
    runOnSerialOwnerThread(this, [&] { closeInternal(portName); });
}

bool DesktopSerialPort::isOpen(const QString &portName)
{
    return runOnSerialOwnerThread(this, [&] { return isOpenInternal(portName); }, false);
}

void DesktopSerialPort::write(const QString &portName, const QByteArray &data)
{
    runOnSerialOwnerThread(this, [&] { writeInternal(portName, data); });
}

QByteArray DesktopSerialPort::read(const QString &portName)
{
    QMutexLocker lock(&mutex);
    return lastData.value(portName);
}

void DesktopSerialPort::setDtrRts(const QString &portName, bool dtr, bool rts)
{
    runOnSerialOwnerThread(this, [&] { setDtrRtsInternal(portName, dtr, rts); });
}

bool DesktopSerialPort::openInternal(const QString &portName, int baudRate)
{
    if (ports.contains(portName))
        return true; // keeps the settings of the first open

    auto *port = new QSerialPort(this);
    port->setPortName(portName);
    port->setBaudRate(baudRate, QSerialPort::AllDirections);
    port->setDataBits(QSerialPort::Data8);
    port->setParity(QSerialPort::NoParity);
    port->setStopBits(QSerialPort::OneStop);

    if (!port->open(QIODevice::ReadWrite)) {
        VX_DEBUG("[SERIAL] op=open port=" << portName << " status=failed msg="
                                          << serialPortErrorText(port->error())
                                          << " detail=" << port->errorString());
        delete port;
        return false;
    }

    connect(port, &QSerialPort::readyRead, this, [this, port, portName] {
        const QByteArray data = port->readAll();
        {
            QMutexLocker lock(&mutex);
            lastData.insert(portName, data);
        }
        emit newReadData(portName, data);
    });
    connect(port, &QSerialPort::errorOccurred, this,
            [this, port, portName](QSerialPort::SerialPortError code) {
                onPortError(portName, port, code);
            });
    ports.insert(portName, port);
    return true;
}

void DesktopSerialPort::onPortError(const QString &portName, QSerialPort *port,
                                    QSerialPort::SerialPortError code)
{
    if (code == QSerialPort::NoError)
        return;
    emit error(portName, serialPortErrorText(code));
    if (code != QSerialPort::ResourceError)
        return;
    // The device is gone: close it once the port's own signal has returned.
    QMetaObject::invokeMethod(
        this,
        [this, guarded = QPointer<QSerialPort>(port), portName] {
            if (guarded && ports.value(portName) == guarded.data())
                closeInternal(portName);
        },
        Qt::QueuedConnection);
}

void DesktopSerialPort::closeInternal(const QString &portName)
{
    QSerialPort *port = ports.value(portName);
    if (!port)
        return;
    {
        QMutexLocker lock(&mutex);
        lastData.remove(portName);
    }
    port->close();
    disconnect(port, nullptr, nullptr, nullptr);
    ports.remove(portName);
    // Later, not now: a subscriber may close the port from inside its own signal.
    port->deleteLater();
}

bool DesktopSerialPort::isOpenInternal(const QString &portName)
{
    QSerialPort *port = ports.value(portName);
    return port && port->isOpen();
}

void DesktopSerialPort::writeInternal(const QString &portName, const QByteArray &data)
{
    if (QSerialPort *port = ports.value(portName))
        port->write(data);
}

void DesktopSerialPort::setDtrRtsInternal(const QString &portName, bool dtr, bool rts)
{
    QSerialPort *port = ports.value(portName);
    if (!port || !port->isOpen())
        return;
    port->setFlowControl(QSerialPort::NoFlowControl);
    port->setDataTerminalReady(dtr);
    port->setRequestToSend(rts);
}

QString DesktopSerialPort::serialPortErrorText(int code)
{
    switch (code) {
    case QSerialPort::NoError:
        return tr("Нет ошибок");
    case QSerialPort::DeviceNotFoundError:
        return tr("Устройство не найдено");
    case QSerialPort::PermissionError:
        return tr("Нет прав");
    case QSerialPort::OpenError:
        return tr("Ошибка при открытии порта");
    case QSerialPort::WriteError:
        return tr("Ошибка записи");
    case QSerialPort::ReadError:
        return tr("Ошибка чтения");
    case QSerialPort::ResourceError:
        return tr("Ресурс не найден");
    case QSerialPort::UnsupportedOperationError:
        return tr("Неподдерживаемая операция");
    case QSerialPort::TimeoutError:
        return tr("Время вышло");
    case QSerialPort::NotOpenError:
        return tr("Неудалось открыть порт");
    default:
        return tr("Неизвестная ошибка");
    }
}
