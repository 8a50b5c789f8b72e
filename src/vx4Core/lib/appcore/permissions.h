#pragma once

#include <QObject>
#include <functional>

// The operating system's permissions that device search and position need.
// This desktop platform asks the user for none of them, so every status is
// granted; the layer keeps the request shape so callers stay the same where
// a platform does ask.
namespace Permissions {

enum class Status { Undetermined, Granted, Denied };

Status bluetoothStatus();
Status locationStatus();

// Asks the user; `done` is called later on `context`'s thread with the answer.
void requestBluetooth(QObject *context, std::function<void(Status)> done);
void requestLocation(QObject *context, std::function<void(Status)> done);

}
