#include "nativeserialport.h"

#include "shared/logging.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QMutexLocker>
#include <QThread>

NativeSerialPort *NativeSerialPort::instance()
{
    static NativeSerialPort serial;
    static const bool onAppThread = [] {
        auto *app = QCoreApplication::instance();
        if (app && app->thread() != serial.thread()) {
            serial.moveToThread(app->thread());
            serial.port.moveToThread(app->thread());
        }
        return true;
    }();
    Q_UNUSED(onAppThread);
    return &serial;
}

NativeSerialPort::NativeSerialPort()
{
    connect(&port, &ISerialPort::newReadData, this, &NativeSerialPort::handleReadyRead);
    connect(&port, &ISerialPort::error, this, &NativeSerialPort::handleError);
}

void NativeSerialPort::takeOutSubscriber(const QString &portName)
{
    ISerialSubscribe *subscriber = subscribers.take(portName);
    if (!subscriber)
        return;
    QMetaObject::invokeMethod(
        this, [subscriber] { delete subscriber; }, Qt::QueuedConnection);
}

bool NativeSerialPort::subscribe(const QString &portName,
                                 CallbackSerialSubscribe::ReadCallback readCallback,
                                 CallbackSerialSubscribe::ErrorCallback errorCallback)
{
    QMutexLocker lock(&mutex);
    takeOutSubscriber(portName);
    subscribers.insert(portName,
                       new CallbackSerialSubscribe(std::move(readCallback), std::move(errorCallback)));
    return true;
}

void NativeSerialPort::unsubscribe(const QString &portName)
{
    QMutexLocker lock(&mutex);
    takeOutSubscriber(portName);
}

void NativeSerialPort::close(const QString &portName)
{
    {
        QMutexLocker lock(&mutex);
        takeOutSubscriber(portName);
    }
    port.close(portName);
}

QStringList NativeSerialPort::availablePorts()
{
    return port.availablePorts();
}

bool NativeSerialPort::open(const QString &portName, int baudRate)
{
    return port.open(portName, baudRate);
}

bool NativeSerialPort::isOpen(const QString &portName)
{
    return port.isOpen(portName);
}

void NativeSerialPort::write(const QString &portName, const QByteArray &data)
{
    port.write(portName, data);
}

void NativeSerialPort::setDtrRts(const QString &portName, bool dtr, bool rts)
{
    port.setDtrRts(portName, dtr, rts);
}

void NativeSerialPort::handleReadyRead(const QString &portName, const QByteArray &data)
{
    QMutexLocker lock(&mutex);
    if (ISerialSubscribe *subscriber = subscribers.value(portName))
        subscriber->onRead(data);
}

void NativeSerialPort::handleError(const QString &portName, const QString &message)
{
    VX_WARNING("[SERIAL] op=error port=" << portName << " msg=" << message);
    QMutexLocker lock(&mutex);
    if (ISerialSubscribe *subscriber = subscribers.value(portName))
        subscriber->onError(message);
}
