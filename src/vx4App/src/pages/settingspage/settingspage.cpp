#include "settingspage.h"

#include <QJsonObject>

const QString SettingsPage::kStoreKey = QStringLiteral("ui_settings");

namespace {
QJsonObject storedObject(const QVariant &stored)
{
    if (stored.metaType() == QMetaType::fromType<QJsonObject>())
        return stored.toJsonObject();
    if (stored.metaType() == QMetaType::fromType<QVariantMap>())
        return QJsonObject::fromVariantMap(stored.toMap());
    return {};
}
}

SettingsPage::SettingsPage(AppEnv *env, QObject *parent) : IPage(env, parent)
{
    loadUiSettings();
}

void SettingsPage::loadUiSettings()
{
    m_uiSettings.load(storedObject(m_store.value(kStoreKey)));
    m_uiJson = m_uiSettings.toJson().toVariantMap();
    emit uiJsonChanged();
}

void SettingsPage::saveUiSettings(QJSValue callback)
{
    const QJsonObject json = m_uiSettings.toJson();
    QSettings::Status status;
    {
        QSettings store; // its own handle, flushed and closed here
        store.setValue(kStoreKey, json);
        store.sync();
        status = store.status();
    }
    if (status == QSettings::NoError) {
        m_uiJson = json.toVariantMap();
        emit uiJsonChanged();
        if (callback.isCallable())
            callback.call();
        return;
    }
    if (callback.isCallable())
        callback.call({tr("Не удалось сохранить настройки. Попробуйте ещё раз.")});
}
