#pragma once

#include "appcore/iservice.h"
#include "models/localdevice.h"

#include <QFuture>
#include <QJsonObject>
#include <QList>
#include <QString>

// One row of the outgoing journal as the local back ends send it: the
// changed entity, its table and its JSON body.
struct JournalRow
{
    QString entity_uuid;
    QString name; // the table
    QJsonObject body;
};

// What the local synchronisation service needs of a back end (MQTT or the
// peer mesh): its connection state, the heartbeats it hears and the changes
// it applied.
class ILocalSyncBackend : public IService
{
    Q_OBJECT
public:
    using IService::IService;

    virtual bool isConnect() const = 0;
    // Back ends that forward to the server override it; the default has
    // nothing to do.
    virtual QFuture<QJsonObject> insertBackSync(const QJsonObject &body)
    {
        Q_UNUSED(body);
        return QtFuture::makeReadyFuture(QJsonObject());
    }

Q_SIGNALS:
    void updateEnvEntity(QString table);
    void connectedChanged();
    void heartbitDevice(LocalDevice device);
    void deviceDisconnected(QString uuid);
    void needBackSync(QJsonObject body);

public Q_SLOTS:
    virtual void forceSync() {}
};

Q_DECLARE_METATYPE(JournalRow)
