#include "builtinsecrets.h"

#include <QSettings>

namespace {
QString setting(const char *key, const char *fallback)
{
    const QSettings settings;
    return settings.value(QLatin1String(key), QString::fromLatin1(fallback)).toString();
}
}

QString BuiltinSecrets::mqttLogin()
{
    return setting("secrets/mqtt_login", "admin");
}

QString BuiltinSecrets::mqttPassword()
{
    return setting("secrets/mqtt_password", "Tqz7Wm2p");
}

QString BuiltinSecrets::remoteControlToken()
{
    return setting("secrets/remote_control_token", "kT3vQ8zLmW1pXr7YcN5bHs2dGf0=");
}

QString BuiltinSecrets::remoteControlHost()
{
    return setting("secrets/remote_control_host", "http://remote.veltranix.ru:3000");
}
