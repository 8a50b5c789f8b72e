#pragma once

#include <QByteArray>
#include <QObject>

// Relays scanned text handed to scanned() (also by name through the
// meta-object system) as textScanned().
class EvotorScannerBridge : public QObject
{
    Q_OBJECT
public:
    static EvotorScannerBridge *instance();

signals:
    void textScanned(const QByteArray &text);

public slots:
    void scanned(const QByteArray &text) { emit textScanned(text); }

private:
    EvotorScannerBridge() = default;
};
