#pragma once

#include "shared/serialport/iserialport.h"

#include <QMap>
#include <QMutex>
#include <QSerialPort>

// ISerialPort over Qt's serial ports: 8 data bits, no parity, one stop bit at
// the caller's baud rate. Calls may come from any thread; everything that
// touches the open ports runs on this object's thread.
class DesktopSerialPort : public ISerialPort
{
    Q_OBJECT
public:
    explicit DesktopSerialPort(QObject *parent = nullptr);

    QStringList availablePorts() override;
    bool open(const QString &portName, int baudRate) override;
    void close(const QString &portName) override;
    bool isOpen(const QString &portName) override;
    void write(const QString &portName, const QByteArray &data) override;
    QByteArray read(const QString &portName) override;
    void setDtrRts(const QString &portName, bool dtr, bool rts) override;

    static QString serialPortErrorText(int code);

private:
    bool openInternal(const QString &portName, int baudRate);
    void closeInternal(const QString &portName);
    bool isOpenInternal(const QString &portName);
    void writeInternal(const QString &portName, const QByteArray &data);
    void setDtrRtsInternal(const QString &portName, bool dtr, bool rts);
    void onPortError(const QString &portName, QSerialPort *port,
                     QSerialPort::SerialPortError code);

    QMutex mutex;                     // guards lastData
    QMap<QString, QByteArray> lastData;
    QMap<QString, QSerialPort *> ports; // owner thread only
};
