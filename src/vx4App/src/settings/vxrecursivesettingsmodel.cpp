#include "vxrecursivesettingsmodel.h"

VXRecursiveSettingsModel::VXRecursiveSettingsModel(const AMenu &menu, QObject *parent)
    : QAbstractListModel(parent), m_root(menu)
{
    rebuildRows();
}

void VXRecursiveSettingsModel::setSettings(const AMenu &newSettings)
{
    m_root = newSettings;
    rebuildRows();
}

void VXRecursiveSettingsModel::setMinUsefulLevel(EUsefulTypes level)
{
    if (level == m_minUsefulLevel)
        return;
    m_minUsefulLevel = level;
    rebuildRows();
    Q_EMIT minUsefulLevelChanged();
}

void VXRecursiveSettingsModel::rebuildRows()
{
    beginResetModel();
    m_rows.clear();
    collectRows(m_root, {}, QString());
    endResetModel();
}

void VXRecursiveSettingsModel::collectRows(const AMenu &menu, const Path &prefix, const QString &option)
{
    for (int i = 0; i < menu.items.size(); ++i) {
        const ASetting &setting = menu.items.at(i);
        Path path = prefix;
        path.append({option, i});
        if (qint32(setting.usefulLevel) <= qint32(m_minUsefulLevel))
            m_rows.append(path);
        if (const AMenu *chosen = setting.chosenMenu())
            collectRows(*chosen, path, setting.value.toString());
    }
}

const ASetting *VXRecursiveSettingsModel::resolve(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return nullptr;
    const AMenu *menu = &m_root;
    const ASetting *setting = nullptr;
    for (const Step &step : m_rows.at(row)) {
        if (setting) {
            auto it = setting->options.constFind(step.option);
            if (it == setting->options.constEnd())
                return nullptr; // the tree changed under the row
            menu = &*it;
        }
        if (step.index >= menu->items.size())
            return nullptr;
        setting = &menu->items.at(step.index);
    }
    return setting;
}

ASetting *VXRecursiveSettingsModel::resolve(int row)
{
    return const_cast<ASetting *>(std::as_const(*this).resolve(row));
}

int VXRecursiveSettingsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant VXRecursiveSettingsModel::data(const QModelIndex &index, int role) const
{
    const ASetting *s = resolve(index.row());
    if (!s)
        return {};
    switch (role) {
    case NameRole: return s->name;
    case ValueRole: return s->value;
    case AdditionalDataRole: return s->real_value;
    case DataTypeRole: return s->dataType();
    case OptionsRole: return s->m_menu_names;
    case LevelRole: return s->level;
    case IsTitleRole: return s->isTitle;
    case IsRequiredRole: return s->isRequired;
    case CommentRole: return s->comment;
    case ErrorTextRole: return s->errorText;
    case IsLoadingRole: return s->isLoading;
    case OnlyVariantsRole: return s->onlyVariants;
    case WidgetTypeRole: return s->widgetType();
    default: return {};
    }
}

bool VXRecursiveSettingsModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != ValueRole)
        return true;
    ASetting *s = resolve(index.row());
    if (!s)
        return true;
    s->setValue(value);
    s->errorText.clear();
    const QString name = s->name;
    const bool reshapes = !s->options.isEmpty()
                          && (s->m_menu_names.contains(value.toString())
                              || QLatin1String(value.typeName()) == QLatin1String("bool"));
    if (reshapes)
        rebuildRows();
    Q_EMIT settingValueChanged(name, value);
    return true;
}

QHash<int, QByteArray> VXRecursiveSettingsModel::roleNames() const
{
    return {{NameRole, "name"},         {ValueRole, "value"},         {AdditionalDataRole, "additionalData"},
            {DataTypeRole, "dataType"}, {OptionsRole, "options"},     {LevelRole, "level"},
            {IsTitleRole, "isTitle"},   {IsRequiredRole, "isRequired"}, {CommentRole, "comment"},
            {ErrorTextRole, "errorText"}, {IsLoadingRole, "isLoading"}, {OnlyVariantsRole, "onlyVariants"},
            {WidgetTypeRole, "widgetType"}};
}

void VXRecursiveSettingsModel::clearErrors()
{
    std::function<void(AMenu &)> clear = [&clear](AMenu &menu) {
        for (ASetting &setting : menu.items) {
            setting.errorText.clear();
            if (setting.chosenMenu())
                clear(setting.options[setting.value.toString()]);
        }
    };
    clear(m_root);
}

void VXRecursiveSettingsModel::refreshOnlyVariantsRows()
{
    for (int row = 0; row < m_rows.size(); ++row) {
        const ASetting *s = resolve(row);
        if (s && s->onlyVariants)
            Q_EMIT dataChanged(index(row), index(row), {});
    }
}

bool VXRecursiveSettingsModel::setSettingValue(const QString &realName, const QVariant &value)
{
    bool set = false;
    const bool isBool = QLatin1String(value.typeName()) == QLatin1String("bool");
    for (ASetting *s : m_root.findSettings(realName)) {
        if (!s->options.isEmpty() && !isBool) {
            const QVariant optionName = s->optionNameForRealValue(value);
            if (!optionName.isValid())
                continue;
            s->setValue(optionName);
        } else {
            s->setValue(value);
        }
        set = true;
    }
    return set;
}
