#pragma once

#include <QDataStream>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

// Usefulness of a setting: shown while not above the model's minimum.
enum EUsefulTypes : qint32 { UsefulAlways = 0, UsefulNormal = 1 };
Q_DECLARE_METATYPE(EUsefulTypes)

enum class EWidgetTypes : qint32 { None = 0, Switch = 1, FilePicker = 2, CameraPicker = 3 };

class ASetting;

// An ordered list of settings; a setting's option menus are menus too.
class AMenu
{
public:
    QList<ASetting> items;
    qint32 level = 0;
    QVariant real_value;

    ASetting &addSetting(const QString &name, const QVariant &value, const QString &realName = {},
                         const QVariant &realValue = {}, EUsefulTypes usefulLevel = UsefulNormal,
                         bool isRequired = false, const QString &comment = {},
                         EWidgetTypes widgetType = EWidgetTypes::None);
    ASetting &addTitle(const QString &text, EUsefulTypes usefulLevel = UsefulNormal);

    // Depth-first over the whole tree, option menus whatever the values.
    ASetting *findSetting(const QString &realName);
    QList<ASetting *> findSettings(const QString &realName);
    // The settings the current values open, in display order.
    QList<const ASetting *> activeSettings() const;
    // Level by level over a copy of the tree; `visit` returns false to stop.
    void breadthFirstWalk(const std::function<bool(const ASetting &, bool hasMore)> &visit) const;

    QVariantMap realValueMap() const;
    QVariantMap valueMap() const;

    void fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    void setLevel(qint32 value) { level = value; }

private:
    void collect(const QString &realName, QList<ASetting *> &found);
};
Q_DECLARE_METATYPE(AMenu)

class ASetting
{
public:
    ASetting() = default;
    ASetting(const QString &name, const QVariant &value, const QString &realName,
             const QVariant &realValue, EUsefulTypes usefulLevel, bool isRequired,
             const QString &comment, EWidgetTypes widgetType);

    QString name;
    QVariant value;
    QString real_name;
    QVariant real_value;
    EWidgetTypes widgetTypeCode = EWidgetTypes::None;
    QMap<QString, AMenu> options;
    QStringList m_menu_names; // the order of choices
    EUsefulTypes usefulLevel = UsefulAlways;
    bool isTitle = false;
    bool isRequired = false;
    QString comment;
    QString errorText;
    bool isLoading = false;
    bool onlyVariants = false;
    qint32 level = 0;

    QString widgetType() const;
    QString dataType() const { return value.isValid() ? QString::fromLatin1(value.typeName()) : QString(); }

    void setValue(const QVariant &v);
    void setName(const QString &v) { name = v; }
    void setRealName(const QString &v) { real_name = v; }
    void setRealValue(const QVariant &v) { real_value = v; }
    void setComment(const QString &v) { comment = v; }
    void setErrorText(const QString &v) { errorText = v; }
    void setIsTitle(bool v) { isTitle = v; }
    void setIsRequired(bool v) { isRequired = v; }
    void setIsLoading(bool v) { isLoading = v; }
    void setOnlyVariants(bool v) { onlyVariants = v; }
    void setUsefulLevel(EUsefulTypes v) { usefulLevel = v; }
    void setLevel(qint32 v) { level = v; }
    void setWidgetType(EWidgetTypes v) { widgetTypeCode = v; }

    AMenu &addOptionMenu(const QString &optionName, const QVariant &realValue);
    void clearOptions();
    void setVariants(const QStringList &names);
    QVariant optionNameForRealValue(const QVariant &realValue) const;
    AMenu optionMenu(const QString &optionName) const { return options.value(optionName); }
    // The option menu the current value opens, if any.
    const AMenu *chosenMenu() const;
    void setFileList(const QJsonArray &files);

    void fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
};

QDataStream &operator<<(QDataStream &out, const AMenu &menu);
QDataStream &operator>>(QDataStream &in, AMenu &menu);
QDataStream &operator<<(QDataStream &out, const ASetting &setting);
QDataStream &operator>>(QDataStream &in, ASetting &setting);
