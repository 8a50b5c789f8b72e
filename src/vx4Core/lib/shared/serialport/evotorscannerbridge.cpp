#include "evotorscannerbridge.h"

#include <QCoreApplication>
#include <QThread>

EvotorScannerBridge *EvotorScannerBridge::instance()
{
    static EvotorScannerBridge bridge;
    // Queued calls must be served whichever thread asked first.
    static const bool onAppThread = [] {
        auto *app = QCoreApplication::instance();
        if (app && app->thread() != bridge.thread())
            bridge.moveToThread(app->thread());
        return true;
    }();
    Q_UNUSED(onAppThread);
    return &bridge;
}
