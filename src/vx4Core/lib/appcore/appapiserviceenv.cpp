#include "appapiserviceenv.h"

#include "appcore/appenv.h"
#include "shared/dbconnectionregistry.h"
#include "shared/dbtuning.h"

AppApiServiceEnv::AppApiServiceEnv(AppEnv *env, QObject *parent)
    : IApiServiceEnv(parent), m_env(env)
{
    connect(&env->serverHost, &PrivateEnvVariable::changed, this,
            [this] { emit hostChanged(m_env->serverHost.get()); });
    connect(&env->useHttps, &PrivateEnvVariable::changed, this,
            [this] { emit useHttpsChanged(m_env->useHttps.get()); });
    connect(&env->ignoreSslError, &PrivateEnvVariable::changed, this,
            [this] { emit ignoreSslErrorChanged(m_env->ignoreSslError.get()); });
}

QString AppApiServiceEnv::versionName() const
{
    return m_env->appVersion.get();
}

QString AppApiServiceEnv::versionCode() const
{
    return m_env->versionCode.get();
}

QString AppApiServiceEnv::shortAppName() const
{
    return m_env->shortAppName.get();
}

QString AppApiServiceEnv::longAppName() const
{
    return m_env->longAppName.get();
}

QString AppApiServiceEnv::domain() const
{
    return m_env->pointDomain.get();
}

QString AppApiServiceEnv::uuid() const
{
    return m_env->deviceUuid.get();
}

void AppApiServiceEnv::setUuid(const QString &uuid)
{
    m_env->deviceUuid.set(uuid);
}

void AppApiServiceEnv::setOnline(bool online)
{
    m_env->isOnline.set(online);
}

void AppApiServiceEnv::setSupportLogin(bool supportLogin)
{
    m_env->supportMode.set(supportLogin);
}

int AppApiServiceEnv::maxApiError() const
{
    return m_env->terminalConfig.get().max_api_error;
}

int AppApiServiceEnv::checkOnlineTimeout() const
{
    return m_env->terminalConfig.get().check_online_timeout;
}

void AppApiServiceEnv::disableSyncJournal() {}

void AppApiServiceEnv::checkpointDatabases()
{
    DbConnectionRegistry *registry = DbConnectionRegistry::instance();
    QSqlDatabase point = registry->database();
    DbTuning::checkpoint(point, QStringLiteral("point"));
    QSqlDatabase logs = registry->logDatabase();
    DbTuning::checkpoint(logs, QStringLiteral("logs"));
}
