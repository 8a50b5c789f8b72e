#pragma once

#include "appcore/iservice.h"
#include "entities/kkttask.h"
#include "entities/printertask.h"
#include "flows/flowresult.h"

#include <QFuture>
#include <QJsonObject>
#include <QList>
#include <QPromise>
#include <QSharedPointer>
#include <QString>

class AppEnv;
class LocalDevice;

// A service that keeps the point database in step with somebody else: the
// server over HTTP, or the other terminals and handhelds of the point. The
// core wires every one of them the same way.
class ISyncDBService : public IService
{
    Q_OBJECT
public:
    explicit ISyncDBService(AppEnv *env, QObject *parent = nullptr);

    virtual bool isConnect() const = 0;
    // A direct request to the server's REST API. Only the HTTP service can
    // send one; every other service answers with an empty object at once.
    virtual QFuture<QJsonObject> httpRequestFuture(const QJsonObject &request);

    AppEnv *env; // not owned
    bool enabled = true;

Q_SIGNALS:
    void firstSyncFinished();
    void tableSyncing(QString text);
    void tableSynced(QString table);
    void syncFinished();
    void updateEnvEntity(QString table);

public Q_SLOTS:
    // Triggers a synchronisation now; a service without one does nothing.
    virtual void forceSync();
};

// A service that links the terminals of one point (and the waiter
// handhelds): it relays flows, rows for the server, devices and tasks.
class ILocalSyncDbService : public ISyncDBService
{
    Q_OBJECT
public:
    using ISyncDBService::ISyncDBService;

Q_SIGNALS:
    // A flow is to be run here for another party; the receiver finishes the
    // promise.
    void runFlow(QString flowName, QJsonObject args,
                 QSharedPointer<QPromise<FlowResult>> promise);
    // The whole answer to a flow request this terminal sent.
    void flowResult(QJsonObject obj);
    void masterChanged(bool iAmMaster);
    // The connection state changed; read isConnect().
    void connectedChanged();
    // Rows received from another terminal, to be passed on to the server:
    // table name to array of rows.
    void needBackSync(QJsonObject body);
    void heartbitDevice(const LocalDevice &device);
    void deviceDisconnected(QString uuid);
    void kktTasksAssigned(QList<KktTask> tasks);
    void printerTasksAssigned(QList<PrinterTask> tasks);
};
