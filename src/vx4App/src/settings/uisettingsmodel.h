#pragma once

#include "vxrecursivesettingsmodel.h"

#include <QJsonObject>
#include <QtQml/qqmlregistration.h>

// The three window settings (full screen, virtual keyboard, monitor) as a
// settings tree; converts the stored JSON object into values and back.
class UiSettingsModel : public VXRecursiveSettingsModel
{
    Q_OBJECT
    QML_ANONYMOUS
public:
    explicit UiSettingsModel(QObject *parent = nullptr);

    static QJsonObject defaultJson();
    void resetToDefaults() { load(defaultJson()); }

public Q_SLOTS:
    void load(const QJsonObject &json);
    QJsonObject toJson() const;
};
