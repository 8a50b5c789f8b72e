#pragma once

#include "models/localdevice.h"

#include <QAbstractListModel>
#include <QList>
#include <QSet>

// The other terminals of the point, listed or heard by heartbeat, with their
// online state. Lives on the GUI thread.
class LocalDeviceModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Roles {
        NameRole = Qt::UserRole + 1,
        UuidRole,
        TypeRole,
        IsMasterRole,
        LastHeartbeatRole,
        TerminalUserIdRole,
        OnlineRole,
    };

    explicit LocalDeviceModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Replaces the listed terminals; terminals heard from stay online.
    void setDevices(const QList<LocalDevice> &devices);
    QSet<int> onlineTerminalIds() const;
    const QList<LocalDevice> &devices() const { return m_devices; }

public Q_SLOTS:
    void onHeartbitDevice(const LocalDevice &device);
    void onDeviceDisconnected(const QString &uuid);
    // The device heard under this uuid and type fell silent: every row that
    // carries both goes, a listed one staying offline.
    void onDeviceSilent(const QString &uuid, const QString &type);

private:
    // Keeps a listed row offline without its uuid; removes another.
    void dropRow(int row);

    QList<LocalDevice> m_devices;
    QSet<int> m_configuredIds;
};
