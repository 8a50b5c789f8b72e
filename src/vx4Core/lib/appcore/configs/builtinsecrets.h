#pragma once

#include <QString>

// Credentials (and the remote-control server they belong to) that the
// configuration records fall back on when the stored
// record gives none. They are kept in the application settings store so that
// an installation can replace them without a new build; the built-in values
// are only the store's defaults. Never log them.
namespace BuiltinSecrets {
QString mqttLogin();
QString mqttPassword();
QString remoteControlToken();
QString remoteControlHost();
}
