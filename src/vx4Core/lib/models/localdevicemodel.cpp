#include "models/localdevicemodel.h"

LocalDeviceModel::LocalDeviceModel(QObject *parent) : QAbstractListModel(parent)
{
    qRegisterMetaType<LocalDevice>();
}

int LocalDeviceModel::rowCount(const QModelIndex &) const
{
    return int(m_devices.size());
}

QVariant LocalDeviceModel::data(const QModelIndex &index, int role) const
{
    if (index.row() < 0 || index.row() >= m_devices.size())
        return {};
    const LocalDevice &device = m_devices.at(index.row());
    switch (role) {
    case NameRole:
        return device.name;
    case UuidRole:
        return device.uuid;
    case TypeRole:
        return device.type;
    case IsMasterRole:
        return device.is_master;
    case LastHeartbeatRole:
        return device.lastHeartbeat;
    case TerminalUserIdRole:
        return device.terminal_user_id;
    case OnlineRole:
        return device.online;
    default:
        return {};
    }
}

QHash<int, QByteArray> LocalDeviceModel::roleNames() const
{
    return {
        {NameRole, "name"},
        {UuidRole, "uuid"},
        {TypeRole, "type"},
        {IsMasterRole, "isMaster"},
        {LastHeartbeatRole, "lastHeartbeat"},
        {TerminalUserIdRole, "terminalUserId"},
        {OnlineRole, "online"},
    };
}

void LocalDeviceModel::setDevices(const QList<LocalDevice> &devices)
{
    const QList<LocalDevice> old = m_devices;
    beginResetModel();
    m_devices.clear();
    m_configuredIds.clear();
    for (const LocalDevice &given : devices) {
        LocalDevice row = given;
        row.real_terminal_user_id = given.effectiveId();
        row.online = false;
        m_configuredIds.insert(row.real_terminal_user_id);
        for (const LocalDevice &heard : old) {
            if (heard.online && heard.real_terminal_user_id == row.real_terminal_user_id) {
                row.uuid = heard.uuid;
                row.is_master = heard.is_master;
                row.lastHeartbeat = heard.lastHeartbeat;
                row.terminal_user_id = heard.terminal_user_id;
                row.online = true;
                break;
            }
        }
        m_devices.append(row);
    }
    // Terminals heard from but not listed stay.
    for (const LocalDevice &heard : old) {
        if (heard.online && !m_configuredIds.contains(heard.real_terminal_user_id))
            m_devices.append(heard);
    }
    endResetModel();
}

void LocalDeviceModel::onHeartbitDevice(const LocalDevice &device)
{
    // Nothing could ever match such a heartbeat again: each one would add a row.
    if (device.real_terminal_user_id < 0 && device.uuid.isEmpty())
        return;
    LocalDevice row = device;
    row.online = true;
    for (int i = 0; i < m_devices.size(); ++i) {
        const LocalDevice &current = m_devices.at(i);
        const bool sameId = device.real_terminal_user_id >= 0
            && device.real_terminal_user_id == current.real_terminal_user_id;
        const bool sameUuid = !device.uuid.isEmpty() && device.uuid == current.uuid
            && device.type == current.type;
        if (sameId || sameUuid) {
            m_devices[i] = row;
            emit dataChanged(index(i), index(i));
            return;
        }
    }
    const int at = int(m_devices.size());
    beginInsertRows(QModelIndex(), at, at);
    m_devices.append(row);
    endInsertRows();
}

void LocalDeviceModel::onDeviceDisconnected(const QString &uuid)
{
    for (int i = 0; i < m_devices.size(); ++i) {
        if (m_devices.at(i).uuid == uuid) {
            dropRow(i);
            return;
        }
    }
}

// A row may have taken over another's uuid and type by its id, so every
// such row goes: none stays online for a device no longer heard.
void LocalDeviceModel::onDeviceSilent(const QString &uuid, const QString &type)
{
    for (int i = int(m_devices.size()) - 1; i >= 0; --i) {
        const LocalDevice &row = m_devices.at(i);
        if (row.uuid == uuid && row.type == type)
            dropRow(i);
    }
}

void LocalDeviceModel::dropRow(int i)
{
    LocalDevice &row = m_devices[i];
    if (m_configuredIds.contains(row.real_terminal_user_id)) {
        row.uuid.clear();
        row.is_master = false;
        row.online = false;
        emit dataChanged(index(i), index(i));
    } else {
        beginRemoveRows(QModelIndex(), i, i);
        m_devices.removeAt(i);
        endRemoveRows();
    }
}

QSet<int> LocalDeviceModel::onlineTerminalIds() const
{
    QSet<int> ids;
    for (const LocalDevice &device : m_devices) {
        if (device.online && device.real_terminal_user_id >= 0)
            ids.insert(device.real_terminal_user_id);
    }
    return ids;
}
