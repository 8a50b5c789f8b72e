#include "qmlappenv.h"

#include "appcore/appenv.h"

QmlAppEnv::QmlAppEnv(AppEnv *env, QObject *parent) : QObject(parent), m_env(env)
{
    // The mirror as context: a change assigned on a worker thread is copied
    // and announced on the GUI thread, where the bindings read it.
    m_domain = env->pointDomain.get();
    connect(&env->pointDomain, &PrivateEnvVariable::changed, this, [this] {
        m_domain = m_env->pointDomain.get();
        emit domainChanged();
    });
    m_lastUpdate = env->lastUpdate.get();
    connect(&env->lastUpdate, &PrivateEnvVariable::changed, this, [this] {
        m_lastUpdate = m_env->lastUpdate.get();
        emit lastUpdateChanged();
    });
    m_isOnline = env->isOnline.get();
    connect(&env->isOnline, &PrivateEnvVariable::changed, this, [this] {
        m_isOnline = m_env->isOnline.get();
        emit isOnlineChanged();
    });
}

void QmlAppEnv::setDomain(const QString &value)
{
    m_domain = value;
    emit domainChanged();
}

void QmlAppEnv::setIsOnline(bool value)
{
    m_isOnline = value;
    emit isOnlineChanged();
}

void QmlAppEnv::setLastUpdate(qlonglong value)
{
    m_lastUpdate = value;
    emit lastUpdateChanged();
}
