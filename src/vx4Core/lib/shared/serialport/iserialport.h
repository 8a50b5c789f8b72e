#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

// Serial ports addressed by their system port names: one object serves any
// number of ports and reports arrivals and errors with the port's name.
class ISerialPort : public QObject
{
    Q_OBJECT
public:
    explicit ISerialPort(QObject *parent = nullptr) : QObject(parent) {}

    virtual QStringList availablePorts() = 0;
    // True when the port is open after the call; an open port is left as it is.
    virtual bool open(const QString &portName, int baudRate) = 0;
    virtual void close(const QString &portName) = 0;
    virtual bool isOpen(const QString &portName) = 0;
    virtual void write(const QString &portName, const QByteArray &data) = 0;
    // The bytes of the most recent arrival, empty when none came since the open.
    virtual QByteArray read(const QString &portName) = 0;
    virtual void setDtrRts(const QString &portName, bool dtr, bool rts) {}

signals:
    void newReadData(const QString &portName, const QByteArray &data);
    void error(const QString &portName, const QString &message);
};
