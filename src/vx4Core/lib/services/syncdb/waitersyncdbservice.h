#pragma once

#include "services/syncdb/isyncdbservice.h"

#include <memory>

class LogicService;
class WebSocketClient;

// The waiter handheld's synchronisation: in the waiter application it links
// the handheld to one terminal through a WebSocketClient, or, when the
// waiter configuration names the host "demodata", plays a short
// demonstration. Elsewhere it stays inactive. Lives on the GUI thread.
class WaiterSyncDBService : public ILocalSyncDbService
{
    Q_OBJECT
public:
    static const QString DemoHost;
    static constexpr int DemoDelayMs = 500;

    WaiterSyncDBService(AppEnv *env, LogicService *logic, QObject *parent = nullptr);
    ~WaiterSyncDBService() override;

    void run() override;
    void stop() override;
    bool isConnect() const override;

    using ILocalSyncDbService::runFlow; // the signal keeps its name
    // Sends a flow request to the terminal and returns its "request_id";
    // empty when nothing was sent. The answer comes as flowResult.
    QString runFlow(const QString &flowName, const QJsonObject &args);
    void requestInitDb();

    WebSocketClient *client() const { return m_client.get(); }

private:
    void connectClient();

    std::unique_ptr<WebSocketClient> m_client; // no QObject parent
    LogicService *m_logic;                     // not owned; handed to the client
    bool m_connectedOnce = false;              // connectedChanged is passed on from then on
};
