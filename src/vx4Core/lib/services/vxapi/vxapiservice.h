#pragma once

#include "services/vxapi/ipointservice.h"

#include <QJSValue>
#include <QTimer>
#include <optional>

class IApiServiceEnv;
class VXAPI;

// Signs the point in to the maker's server, keeps the system's online flag
// (offline after too many failed requests, back on a successful periodic
// token check), reacts when the server revokes access, and uploads the
// point's databases and logs on request.
class VXApiService : public IPointService
{
    Q_OBJECT
public:
    VXApiService(IApiServiceEnv *env, VXAPI *api, QObject *parent = nullptr);

    // Both take the typed domain text, also in the support form
    // "domain/device uuid"; a text that names no valid domain fails with
    // "Невалидный домен" and changes and sends nothing.
    QFuture<QJsonObject> requestToken(const QString &domain) override;
    // True when the typed text names a valid domain: a DNS label, or the
    // support form of one followed by "/" and a device uuid.
    static bool isValidDomainText(const QString &text);
    QFuture<QJsonObject> requestRegistration(const QString &domain) override;
    QFuture<QJsonObject> requestSyncOff() override;
    // Uploads point.db, logs.db and a fresh kkt-logs.zip (type "db-and-log")
    // and removes the archive afterwards.
    QFuture<QJsonObject> requestSendDb() override;
    QFuture<QJsonObject> requestPing() override;
    bool isLoggedIn() const override { return m_loggedIn; }
    void setUseHttps(bool useHttps) override;
    void setIgnoreSslErrors(bool ignoreSslErrors) override;

    void setCoordinates();
    void setWindowSize();
    QFuture<QJsonObject> requestClientOrders(int page, const QString &clientUuid);
    // The warehouse document list of "writeoff", "invoice" or "inventory".
    QFuture<QJsonObject> warehouseEndpoint(const QString &type);

    bool isCheckingOnline() const { return m_checkOnlineTimer.isActive(); }

Q_SIGNALS:
    void accessRevoked(QString message, QString description);

public Q_SLOTS:
    void checkOnline();
    void increaseApiError();
    void onAccessRejected(int code, QString message, QString description);
    void run() override;
    void stop() override;
    // QML callbacks: no arguments (or false first) on success, message and
    // description on failure; each is answered once.
    void sendDb(QJSValue cb);
    void pingCluster(QJSValue cb);

private:
    // The domain to send; applies the support form. Empty when the text
    // names no valid domain (then nothing was changed).
    std::optional<QString> applySupportMode(const QString &text);
    void workOffline();

    IApiServiceEnv *m_env; // not owned
    VXAPI *m_api;          // not owned
    bool m_loggedIn = false;
    QTimer m_checkOnlineTimer;
    int m_apiErrorCount = 0;
    bool m_useHttps = true;
    bool m_ignoreSslErrors = false;
    bool m_transportWarned = false;
};
