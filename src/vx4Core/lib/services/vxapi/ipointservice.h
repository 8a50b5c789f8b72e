#pragma once

#include "appcore/iservice.h"

#include <QFuture>
#include <QJsonObject>
#include <QString>

// The point's link to the maker's server: sign-in, the online state and the
// uploads. `logged()` tells that the point may start synchronising (also when
// it signed in offline).
class IPointService : public IService
{
    Q_OBJECT
public:
    using IService::IService;

    virtual QFuture<QJsonObject> requestToken(const QString &domain) = 0;
    virtual QFuture<QJsonObject> requestRegistration(const QString &domain) = 0;
    virtual QFuture<QJsonObject> requestSyncOff() = 0;
    virtual QFuture<QJsonObject> requestSendDb() = 0;
    virtual QFuture<QJsonObject> requestPing() = 0;
    virtual bool isLoggedIn() const = 0;
    virtual void setUseHttps(bool useHttps) = 0;
    virtual void setIgnoreSslErrors(bool ignoreSslErrors) = 0;

Q_SIGNALS:
    void logged();
};
