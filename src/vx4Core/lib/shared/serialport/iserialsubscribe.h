#pragma once

#include <QByteArray>
#include <QString>

// Receives the bytes and errors of one serial port.
struct ISerialSubscribe {
    virtual ~ISerialSubscribe() = default;
    virtual void onRead(const QByteArray &data) = 0;
    virtual void onError(const QString &message) = 0;
};
