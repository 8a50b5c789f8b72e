#pragma once

#include <QMetaType>
#include <QString>

// One terminal of the point: listed in the point's terminal list or heard
// from by a heartbeat.
class LocalDevice
{
    Q_GADGET
public:
    QString name;
    QString uuid; // empty for a listed terminal not heard from
    QString type; // heartbeats of terminals carry "terminal"
    int terminal_user_id = -1;
    int real_terminal_user_id = -1; // the id devices are matched by
    qint64 lastHeartbeat = 0;       // seconds since the epoch; 0 none
    bool is_master = false;
    bool online = false;

    // real_terminal_user_id when set (0 or more), else terminal_user_id.
    int effectiveId() const { return real_terminal_user_id >= 0 ? real_terminal_user_id : terminal_user_id; }
};

Q_DECLARE_METATYPE(LocalDevice)
