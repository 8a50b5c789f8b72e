#pragma once

#include "models/localdevicemodel.h"
#include "services/syncdb/isyncdbservice.h"
#include "services/syncdb/shared/entitiesupdater.h"

#include <QSet>

class LogicService;

// How the core reaches the other terminals of the point: builds the backend
// the local-sync configuration names (the WebSocket peer mesh, or MQTT),
// passes its signals on under its own name and keeps the list of the point's
// terminals with their online state. Lives on the GUI thread.
class LocalSyncDBService : public ILocalSyncDbService
{
    Q_OBJECT
    Q_PROPERTY(bool enable READ enable NOTIFY enableChanged)
    Q_PROPERTY(QString type READ type NOTIFY typeChanged)
    Q_PROPERTY(bool isConnect READ isConnect)
    Q_PROPERTY(LocalDeviceModel *deviceModel READ deviceModel CONSTANT)
public:
    LocalSyncDBService(AppEnv *env, LogicService *logic, QObject *parent = nullptr);
    ~LocalSyncDBService() override;

    bool isConnect() const override;
    bool enable() const;
    QString type() const;
    LocalDeviceModel *deviceModel() { return &m_deviceModel; }
    // The terminal user ids of the terminals online now.
    QSet<int> onlineTerminalIds() const;
    // The running backend; null while stopped.
    ILocalSyncDbService *backend() const { return m_backend; }
    // How the backend, while master, journals the rows it receives for the
    // server: the peer mesh's "ok" to a sender then means the rows are safe,
    // and the MQTT backend has them journalled once a batch is applied.
    // Taken by every backend built after the call.
    void setBackSyncJournal(EntitiesUpdater::Journal journal) { m_backSyncJournal = std::move(journal); }

Q_SIGNALS:
    // Declared for QML; the type changes only with a new configuration,
    // which typeChanged reports.
    void enableChanged();
    void typeChanged();
    // Declared alongside the MQTT backend's signals of the same names,
    // which are not passed on.
    void generalShiftOpen();
    void generealShiftClose();
    void onlineTerminalsChanged(QSet<int> terminalUserIds);

public Q_SLOTS:
    // Builds and starts the backend once; later calls find it and return.
    void run() override;
    void stop() override;
    void forceSync() override;

private:
    void loadPointTerminals();
    void connectBackend();
    void announceOnlineTerminals();

    ILocalSyncDbService *m_backend = nullptr; // child
    LogicService *m_logic;                    // not owned; handed to the backend
    LocalDeviceModel m_deviceModel;
    EntitiesUpdater::Journal m_backSyncJournal;
};
