#include "configsecrets.h"

#include "appcore/configs/lmchztokenconfig.h"
#include "appcore/configs/maxconfig.h"
#include "appcore/configs/mqttconfig.h"
#include "appcore/configs/remotecontrolconfig.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>

namespace {
// The one list of what makes a name secret.
const QStringList &configSecretWords()
{
    static const QStringList words = {QStringLiteral("password"), QStringLiteral("token"),
                                      QStringLiteral("secret")};
    return words;
}

QJsonValue configWithoutSecrets(const QJsonValue &value)
{
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        QJsonObject kept;
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            if (!ConfigSecrets::isSecretName(it.key()))
                kept.insert(it.key(), configWithoutSecrets(it.value()));
        }
        return kept;
    }
    if (value.isArray()) {
        QJsonArray kept;
        for (const QJsonValue &element : value.toArray())
            kept.append(configWithoutSecrets(element));
        return kept;
    }
    return value;
}

bool configHoldsSecrets(const QString &key)
{
    static const QStringList records = {MqttConfig().key(), RemoteControlConfig().key(),
                                        LmChzTokenConfig().key(), MaxConfig().key()};
    return records.contains(key) || ConfigSecrets::isSecretName(key);
}
}

bool ConfigSecrets::isSecretName(const QString &name)
{
    for (const QString &word : configSecretWords()) {
        if (name.contains(word, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

QString ConfigSecrets::withoutSecrets(const QString &key, const QString &value)
{
    // A row named as a secret is one as a whole, whatever its members are called.
    if (isSecretName(key))
        return QStringLiteral("{}");
    const QJsonDocument stored = QJsonDocument::fromJson(value.toUtf8());
    if (stored.isObject()) {
        const QJsonObject kept = configWithoutSecrets(stored.object()).toObject();
        return QString::fromUtf8(QJsonDocument(kept).toJson(QJsonDocument::Compact));
    }
    if (stored.isArray()) {
        const QJsonArray kept = configWithoutSecrets(stored.array()).toArray();
        return QString::fromUtf8(QJsonDocument(kept).toJson(QJsonDocument::Compact));
    }
    return configHoldsSecrets(key) ? QStringLiteral("{}") : value;
}
