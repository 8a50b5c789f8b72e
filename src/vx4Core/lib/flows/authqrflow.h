#pragma once

#include "flows/iflow.h"

class IPointService;
class WaiterConfig;

// Binds a waiter terminal to the point's master terminal from the data of a
// QR code (the master's addresses and port, and the user of the terminal),
// or switches a terminal without data of its own to demo mode with a small
// demo data set. Either way the device uuid is locked and the terminal is
// announced as signed in, which starts synchronisation.
class AuthQRFlow : public IFlow
{
public:
    AuthQRFlow(AppEnv *env, const AppServices &services, QJsonObject args);

    // [false] when bound (or in demo mode); else ["Не удалось подключиться к
    // серверу.", the reason].
    QFuture<QList<QJSValue>> run() override;

    // Writes the demo data set on the calling thread's connection, replacing
    // rows with the same keys; a failed statement throws its DBException.
    static void seedDemoData();

private:
    QList<QJSValue> demo(FlowFrame &frame) const;
    // `answered` is set when the result is the flow's own refusal.
    QList<QJSValue> bind(FlowFrame &frame, const FlowSite &site, bool &answered) const;
    void signIn(FlowFrame &frame, const WaiterConfig &config) const;

    IPointService *m_api; // not owned; null in a core without the API service
};
