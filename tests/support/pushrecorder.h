#pragma once

#include "appcore/iservice.h"

#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QString>

// Records what services push to the window, from whatever thread they push
// on. Outlive the services you watch.
class PushRecorder
{
public:
    struct Push
    {
        int type;
        QString text;
        bool force;
    };

    void watch(IService *service)
    {
        QObject::connect(
            service, QOverload<IService::PushType, QString, bool>::of(&IService::push), service,
            [this](IService::PushType type, const QString &text, bool force) {
                QMutexLocker lock(&m_mutex);
                m_pushes.append({int(type), text, force});
            },
            Qt::DirectConnection);
    }

    QList<Push> all() const
    {
        QMutexLocker lock(&m_mutex);
        return m_pushes;
    }
    qsizetype size() const { return all().size(); }
    Push at(qsizetype i) const { return all().at(i); }
    void clear()
    {
        QMutexLocker lock(&m_mutex);
        m_pushes.clear();
    }

private:
    mutable QMutex m_mutex;
    QList<Push> m_pushes;
};
