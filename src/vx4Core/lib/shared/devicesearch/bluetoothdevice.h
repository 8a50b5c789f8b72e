#pragma once

#include <QMetaType>
#include <QString>

// A discovered Bluetooth device as plain texts.
struct BluetoothDevice {
    QString name;    // advertised name, may be empty
    QString address; // may be empty where the platform gives none
    QString uuid;    // with braces

    // What tells reports of one device apart: the address, else the name.
    QString key() const { return address.isEmpty() ? name : address; }
};
Q_DECLARE_METATYPE(BluetoothDevice)
