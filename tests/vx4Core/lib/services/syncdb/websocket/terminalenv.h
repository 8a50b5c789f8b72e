#pragma once

#include "appcore/appenv.h"
#include "appcore/configs/termianlconfig.h"
#include "appcore/configs/waiterconfig.h"

#include <QString>

// What a terminal's environment holds in the mesh tests: its device, user
// id and point, loaded already, its waiter server on `port` (0: any free one).
inline void setUpTerminalEnv(AppEnv &env, int userId, const QString &device, const QString &point, int port = 0)
{
    env.initialLoadPending = false;
    env.deviceUuid.set(device);
    TermianlConfig terminal;
    terminal.user_id = userId;
    terminal.point_uuid = point;
    terminal.name = "Terminal " + device;
    env.terminalConfig.set(terminal);
    WaiterConfig waiter;
    waiter.port = port;
    env.waiterConfig.set(waiter);
}
