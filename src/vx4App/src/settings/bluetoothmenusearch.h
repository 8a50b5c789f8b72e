#pragma once

#include "shared/devicesearch/vxbluetoothscanner.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QVariant>
#include <functional>

class ASetting;
class VXRecursiveSettingsModel;

// Offers the Bluetooth devices found nearby as options of one item of a
// settings tree, so a user can pick a device in a settings menu.
class BluetoothMenuSearch : public QObject
{
    Q_OBJECT
public:
    using Mapper = std::function<QVariant(const BluetoothDevice &)>;

    // By default an option's value is the device's name.
    static QVariant deviceName(const BluetoothDevice &device) { return device.name; }

    BluetoothMenuSearch(VXRecursiveSettingsModel *model, const QString &menuName,
                        Mapper mapper = &BluetoothMenuSearch::deviceName,
                        QObject *parent = nullptr);

    // The scanner the search runs (tests feed it devices).
    VxBluetoothScanner &scanner() { return m_scanner; }

public slots:
    void start();
    void stop();
    void onDeviceDiscovered(const BluetoothDevice &device);
    void onFinished();
    void onError();

private:
    ASetting *item() const;
    void endLoading();

    VXRecursiveSettingsModel *m_model; // not owned
    QString m_menuName;
    Mapper mapper;
    VxBluetoothScanner m_scanner;
    QSet<QString> m_keysSeen;
};
