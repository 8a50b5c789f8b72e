#include "uisettingsmodel.h"

namespace {
const QString FullscreenKey = QStringLiteral("isFullscreen");
const QString VirtualKeyboardKey = QStringLiteral("useVirtualKeyboard");
const QString ScreenNameKey = QStringLiteral("screenName");
}

UiSettingsModel::UiSettingsModel(QObject *parent) : VXRecursiveSettingsModel(AMenu(), parent)
{
    m_minUsefulLevel = UsefulAlways;
    AMenu &menu = root();
    menu.addSetting(tr("Полноэкранный режим"), true, FullscreenKey, true, UsefulAlways, false, {},
                    EWidgetTypes::Switch);
    menu.addSetting(tr("Использовать виртуальную клавиатуру"), true, VirtualKeyboardKey, true,
                    UsefulAlways, false, {}, EWidgetTypes::Switch);
    menu.addSetting(tr("Монитор"), QString(), ScreenNameKey, QString(), UsefulAlways, false, {},
                    EWidgetTypes::None);
    rebuildRows();
}

QJsonObject UiSettingsModel::defaultJson()
{
    return {{FullscreenKey, true}, {VirtualKeyboardKey, true}, {ScreenNameKey, QString()}};
}

// Missing or mistyped keys take their defaults; unknown keys are dropped.
void UiSettingsModel::load(const QJsonObject &json)
{
    m_minUsefulLevel = UsefulAlways;
    clearErrors();
    const QJsonObject defaults = defaultJson();
    for (auto it = defaults.begin(); it != defaults.end(); ++it) {
        ASetting *setting = root().findSetting(it.key());
        if (!setting)
            continue;
        const QJsonValue given = json.value(it.key());
        setting->setValue((given.type() == it.value().type() ? given : it.value()).toVariant());
    }
    rebuildRows();
}

QJsonObject UiSettingsModel::toJson() const
{
    return QJsonObject::fromVariantMap(settings().realValueMap());
}
