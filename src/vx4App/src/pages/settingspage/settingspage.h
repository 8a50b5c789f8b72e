#pragma once

#include "pages/ipage.h"
#include "settings/uisettingsmodel.h"

#include <QJSValue>
#include <QSettings>
#include <QVariantMap>

// The window settings (full screen, virtual keyboard, monitor) kept in the
// application settings store under "ui_settings". QML loads new values into
// uiSettings and then saves them; uiJson follows what was stored.
class SettingsPage : public IPage
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(UiSettingsModel *uiSettings READ uiSettings CONSTANT)
    Q_PROPERTY(QVariantMap uiJson READ uiJson NOTIFY uiJsonChanged)
public:
    static const QString kStoreKey;

    explicit SettingsPage(AppEnv *env, QObject *parent = nullptr);

    UiSettingsModel *uiSettings() { return &m_uiSettings; }
    QVariantMap uiJson() const { return m_uiJson; }

public Q_SLOTS:
    void loadUiSettings();
    // On success uiJsonChanged comes first, then callback(); on failure
    // callback(message) and nothing else changes.
    void saveUiSettings(QJSValue callback = QJSValue());
    void enabled() override {}
    void disabled() override {}

Q_SIGNALS:
    void uiJsonChanged();

private:
    QVariantMap m_uiJson;
    QSettings m_store;
    UiSettingsModel m_uiSettings;
};
