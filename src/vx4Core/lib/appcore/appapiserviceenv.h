#pragma once

#include "services/vxapi/iapiserviceenv.h"

class AppEnv;

// The environment as the server API service sees it: versions, domain and
// uuid, the online and support flags, the terminal's error limits, and the
// transport settings, whose changes it passes on.
class AppApiServiceEnv : public IApiServiceEnv
{
    Q_OBJECT
public:
    explicit AppApiServiceEnv(AppEnv *env, QObject *parent = nullptr);

    QString versionName() const override;
    QString versionCode() const override;
    QString shortAppName() const override;
    QString longAppName() const override;
    QString domain() const override;
    QString uuid() const override;
    void setUuid(const QString &uuid) override;
    void setOnline(bool online) override;
    void setSupportLogin(bool supportLogin) override;
    int maxApiError() const override;
    int checkOnlineTimeout() const override;
    void disableSyncJournal() override;
    void checkpointDatabases() override;

private:
    AppEnv *m_env; // not owned
};
