#include "settingstree.h"

#include <QJsonValue>

// ---- AMenu

ASetting &AMenu::addSetting(const QString &name, const QVariant &value, const QString &realName,
                            const QVariant &realValue, EUsefulTypes usefulLevel, bool isRequired,
                            const QString &comment, EWidgetTypes widgetType)
{
    ASetting setting(name, value, realName, realValue, usefulLevel, isRequired, comment, widgetType);
    setting.level = level;
    items.append(setting);
    return items.last();
}

ASetting &AMenu::addTitle(const QString &text, EUsefulTypes usefulLevel)
{
    ASetting title(text, QVariant(), text, QVariant(), usefulLevel, false, QString(), EWidgetTypes::None);
    title.isTitle = true;
    title.level = level;
    items.append(title);
    return items.last();
}

void AMenu::collect(const QString &realName, QList<ASetting *> &found)
{
    for (ASetting &setting : items) {
        if (setting.real_name == realName)
            found.append(&setting);
        for (const QString &optionName : std::as_const(setting.m_menu_names)) {
            auto it = setting.options.find(optionName);
            if (it != setting.options.end())
                it->collect(realName, found);
        }
    }
}

ASetting *AMenu::findSetting(const QString &realName)
{
    const QList<ASetting *> found = findSettings(realName);
    return found.isEmpty() ? nullptr : found.first();
}

QList<ASetting *> AMenu::findSettings(const QString &realName)
{
    QList<ASetting *> found;
    collect(realName, found);
    return found;
}

QList<const ASetting *> AMenu::activeSettings() const
{
    QList<const ASetting *> result;
    for (const ASetting &setting : items) {
        result.append(&setting);
        if (const AMenu *chosen = setting.chosenMenu())
            result += chosen->activeSettings();
    }
    return result;
}

void AMenu::breadthFirstWalk(const std::function<bool(const ASetting &, bool)> &visit) const
{
    QList<ASetting> level = items;
    while (!level.isEmpty()) {
        QList<ASetting> next;
        for (qsizetype i = 0; i < level.size(); ++i) {
            const ASetting &setting = level.at(i);
            for (const QString &optionName : setting.m_menu_names)
                next += setting.options.value(optionName).items;
            const bool more = i + 1 < level.size() || !next.isEmpty();
            if (!visit(setting, more))
                return;
        }
        level = next;
    }
}

QVariantMap AMenu::realValueMap() const
{
    QVariantMap map;
    for (const ASetting *setting : activeSettings()) {
        if (!setting->isTitle)
            map.insert(setting->real_name, setting->real_value);
    }
    return map;
}

QVariantMap AMenu::valueMap() const
{
    QVariantMap map;
    for (const ASetting *setting : activeSettings())
        map.insert(setting->name, setting->value);
    return map;
}

void AMenu::fromJson(const QJsonObject &json)
{
    for (const QJsonValue &item : json.value(QLatin1String("items")).toArray()) {
        ASetting setting;
        setting.fromJson(item.toObject());
        items.append(setting);
    }
    level = json.value(QLatin1String("level")).toInt();
    real_value = json.value(QLatin1String("real_value")).toVariant();
}

QJsonObject AMenu::toJson() const
{
    QJsonArray array;
    for (const ASetting &setting : items)
        array.append(setting.toJson());
    return {{QStringLiteral("items"), array},
            {QStringLiteral("level"), level},
            {QStringLiteral("real_value"), QJsonValue::fromVariant(real_value)}};
}

// ---- ASetting

ASetting::ASetting(const QString &name, const QVariant &value, const QString &realName,
                   const QVariant &realValue, EUsefulTypes usefulLevel, bool isRequired,
                   const QString &comment, EWidgetTypes widgetType)
    : name(name), value(value), real_name(realName.isEmpty() ? name : realName),
      real_value(realValue.isValid() ? realValue : value), widgetTypeCode(widgetType),
      usefulLevel(usefulLevel), isRequired(isRequired), comment(comment)
{
}

QString ASetting::widgetType() const
{
    switch (widgetTypeCode) {
    case EWidgetTypes::Switch: return QStringLiteral("switch");
    case EWidgetTypes::FilePicker: return QStringLiteral("filePicker");
    case EWidgetTypes::CameraPicker: return QStringLiteral("cameraPicker");
    default: return {};
    }
}

void ASetting::setValue(const QVariant &v)
{
    value = v;
    const QString text = v.toString();
    real_value = m_menu_names.contains(text) ? options.value(text).real_value : v;
}

AMenu &ASetting::addOptionMenu(const QString &optionName, const QVariant &realValue)
{
    m_menu_names.append(optionName);
    AMenu menu;
    menu.real_value = realValue;
    menu.level = level + 1;
    options.insert(optionName, menu);
    return options[optionName];
}

void ASetting::clearOptions()
{
    m_menu_names.clear();
    options.clear();
}

void ASetting::setVariants(const QStringList &names)
{
    const QString current = value.toString();
    clearOptions();
    for (const QString &optionName : names)
        addOptionMenu(optionName, optionName);
    if (current.isEmpty())
        setValue(names.isEmpty() ? QString() : names.first());
    else
        setValue(current);
}

QVariant ASetting::optionNameForRealValue(const QVariant &realValue) const
{
    for (const QString &optionName : m_menu_names) {
        if (options.value(optionName).real_value == realValue)
            return optionName;
    }
    return {};
}

const AMenu *ASetting::chosenMenu() const
{
    if (options.isEmpty())
        return nullptr;
    for (const QString &optionName : m_menu_names) {
        if (QVariant(optionName) == value) {
            auto it = options.constFind(value.toString());
            return it == options.constEnd() ? nullptr : &*it;
        }
    }
    return nullptr;
}

void ASetting::setFileList(const QJsonArray &files)
{
    widgetTypeCode = EWidgetTypes::FilePicker;
    value = files;
}

void ASetting::fromJson(const QJsonObject &json)
{
    name = json.value(QLatin1String("name")).toString();
    value = json.value(QLatin1String("value")).toVariant();
    real_name = json.value(QLatin1String("real_name")).toString();
    real_value = json.value(QLatin1String("real_value")).toVariant();
    level = json.value(QLatin1String("level")).toInt();
    usefulLevel = EUsefulTypes(json.value(QLatin1String("usefulLevel")).toInt());
    isTitle = json.value(QLatin1String("isTitle")).toBool();
    isRequired = json.value(QLatin1String("isRequired")).toBool();
    comment = json.value(QLatin1String("comment")).toString();
    m_menu_names.clear();
    for (const QJsonValue &n : json.value(QLatin1String("m_menu_names")).toArray())
        m_menu_names.append(n.toString());
    options.clear();
    const QJsonObject optionsJson = json.value(QLatin1String("options")).toObject();
    for (const QString &optionName : std::as_const(m_menu_names)) {
        AMenu menu;
        menu.fromJson(optionsJson.value(optionName).toObject());
        options.insert(optionName, menu);
    }
}

QJsonObject ASetting::toJson() const
{
    QJsonObject optionsJson;
    for (auto it = options.cbegin(); it != options.cend(); ++it)
        optionsJson.insert(it.key(), it.value().toJson());
    return {{QStringLiteral("name"), name},
            {QStringLiteral("value"), QJsonValue::fromVariant(value)},
            {QStringLiteral("real_name"), real_name},
            {QStringLiteral("real_value"), QJsonValue::fromVariant(real_value)},
            {QStringLiteral("level"), level},
            {QStringLiteral("usefulLevel"), int(usefulLevel)},
            {QStringLiteral("isTitle"), isTitle},
            {QStringLiteral("isRequired"), isRequired},
            {QStringLiteral("comment"), comment},
            {QStringLiteral("m_menu_names"), QJsonArray::fromStringList(m_menu_names)},
            {QStringLiteral("options"), optionsJson}};
}

// ---- data streams

QDataStream &operator<<(QDataStream &out, const AMenu &menu)
{
    out << qint64(menu.items.size());
    for (const ASetting &setting : menu.items)
        out << setting;
    return out << menu.level << menu.real_value;
}

QDataStream &operator>>(QDataStream &in, AMenu &menu)
{
    qint64 count = 0;
    in >> count;
    menu.items.clear();
    for (qint64 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        ASetting setting;
        in >> setting;
        menu.items.append(setting);
    }
    return in >> menu.level >> menu.real_value;
}

QDataStream &operator<<(QDataStream &out, const ASetting &s)
{
    out << s.name << s.value << s.real_name << s.real_value << s.options << s.m_menu_names << s.level
        << qint32(s.usefulLevel) << s.isTitle << s.isRequired << s.comment;
    return out;
}

QDataStream &operator>>(QDataStream &in, ASetting &s)
{
    qint32 useful = 0;
    in >> s.name >> s.value >> s.real_name >> s.real_value >> s.options >> s.m_menu_names >> s.level
        >> useful >> s.isTitle >> s.isRequired >> s.comment;
    s.usefulLevel = EUsefulTypes(useful);
    return in;
}
