#include "envmodelregistry.h"

#include <algorithm>

void EnvModelRegistry::add(const EnvModelEntry &entry)
{
    for (EnvModelEntry &held : m_entries) {
        if (held.name == entry.name) {
            held = entry;
            return;
        }
    }
    m_entries.append(entry);
}

const EnvModelEntry *EnvModelRegistry::find(const QString &name) const
{
    for (const EnvModelEntry &entry : m_entries) {
        if (entry.name == name)
            return &entry;
    }
    return nullptr;
}

const EnvModelEntry *EnvModelRegistry::forTable(const QString &table) const
{
    for (const EnvModelEntry &entry : m_entries) {
        if (entry.tables.contains(table))
            return &entry;
    }
    return nullptr;
}

QList<EnvModelEntry> EnvModelRegistry::withFullReload(EnvModelEntry::FullReload kind) const
{
    QList<EnvModelEntry> entries;
    for (const EnvModelEntry &entry : m_entries) {
        if (entry.fullReload == kind)
            entries.append(entry);
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const EnvModelEntry &a, const EnvModelEntry &b) {
                         return a.chainStep < b.chainStep;
                     });
    return entries;
}

QAbstractItemModel *EnvModelRegistry::model(const QString &name) const
{
    const EnvModelEntry *entry = find(name);
    return entry ? entry->model : nullptr;
}
