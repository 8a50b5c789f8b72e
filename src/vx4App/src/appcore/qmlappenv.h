#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class AppEnv;

// QML's view of three environment values: the domain, the online flag and
// the last update time. A write from QML changes only this mirror; the next
// change of the environment's value overwrites it.
class QmlAppEnv : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QString domain READ domain WRITE setDomain NOTIFY domainChanged)
    Q_PROPERTY(bool isOnline READ isOnline WRITE setIsOnline NOTIFY isOnlineChanged)
    Q_PROPERTY(qlonglong lastUpdate READ lastUpdate WRITE setLastUpdate NOTIFY lastUpdateChanged)
public:
    explicit QmlAppEnv(AppEnv *env, QObject *parent = nullptr);

    QString domain() const { return m_domain; }
    bool isOnline() const { return m_isOnline; }
    qlonglong lastUpdate() const { return m_lastUpdate; }
    void setDomain(const QString &value);
    void setIsOnline(bool value);
    void setLastUpdate(qlonglong value);

Q_SIGNALS:
    void domainChanged();
    void isOnlineChanged();
    void lastUpdateChanged();

private:
    AppEnv *m_env; // not owned
    QString m_domain;
    bool m_isOnline = true;
    qlonglong m_lastUpdate = 0;
};
