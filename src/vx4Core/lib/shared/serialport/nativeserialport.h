#pragma once

#include "shared/serialport/callbackserialsubscribe.h"
#include "shared/serialport/desktopserialport.h"

#include <QMap>
#include <QObject>
#include <QRecursiveMutex>

// The process-wide entry to the serial ports: passes the port operations on
// to one DesktopSerialPort and hands each port's bytes and errors to at most
// one subscriber per port name.
class NativeSerialPort : public QObject
{
    Q_OBJECT
public:
    // Created at the first call and moved to the application's thread, so the
    // port calls of any thread are served there.
    static NativeSerialPort *instance();

    // Replaces the port's subscriber; does not open the port. Always true.
    bool subscribe(const QString &portName, CallbackSerialSubscribe::ReadCallback readCallback,
                   CallbackSerialSubscribe::ErrorCallback errorCallback);
    void unsubscribe(const QString &portName);
    // Removes the subscriber, then closes the port.
    void close(const QString &portName);

    QStringList availablePorts();
    bool open(const QString &portName, int baudRate);
    bool isOpen(const QString &portName);
    void write(const QString &portName, const QByteArray &data);
    void setDtrRts(const QString &portName, bool dtr, bool rts);

public slots:
    void handleReadyRead(const QString &portName, const QByteArray &data);
    void handleError(const QString &portName, const QString &message);

private:
    NativeSerialPort();
    // Takes the name's subscriber out and deletes it from the event loop, so
    // a callback that replaces or removes itself returns first.
    void takeOutSubscriber(const QString &portName);

    QRecursiveMutex mutex; // guards subscribers
    QMap<QString, ISerialSubscribe *> subscribers;
    DesktopSerialPort port;
};
