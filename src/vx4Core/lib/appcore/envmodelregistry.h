#pragma once

#include <QAbstractItemModel>
#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

// One entity list model kept current by the environment.
struct EnvModelEntry
{
    // How the full reload after a first synchronisation treats the model.
    enum class FullReload {
        None,   // never (outgoing journal, task models)
        Chain,  // one step of the chain, ordered by chainStep
        Branch, // alongside the chain (the shift model)
    };

    QString name;                        // the AppEnv member, e.g. "menuModel"
    QAbstractItemModel *model = nullptr; // not owned; may be null for a bare reload
    QStringList tables;                  // tables whose synchronisation reloads it
    FullReload fullReload = FullReload::None;
    int chainStep = 0;
    std::function<QFuture<void>()> reload; // reloads the whole table
    // Runs on AppEnv's thread after a successful reload, before the
    // announcement (the user model refreshes the signed-in user here).
    std::function<void()> afterReload;
    // A branch model's step after the full reload, on AppEnv's thread (the
    // shift model announces the current general shift's tables here).
    std::function<void()> afterFullReload;
};

// The environment's list models by name and by table. Holds no models of its
// own; AppEnv registers its members here, and a test may register fakes.
class EnvModelRegistry
{
public:
    // Adds the entry, or replaces the one registered under the same name in
    // its place.
    void add(const EnvModelEntry &entry);

    const EnvModelEntry *find(const QString &name) const;
    const EnvModelEntry *forTable(const QString &table) const;
    // The entries of that kind; the chain in step order.
    QList<EnvModelEntry> withFullReload(EnvModelEntry::FullReload kind) const;

    // The model registered under `name`, or null.
    QAbstractItemModel *model(const QString &name) const;

private:
    QList<EnvModelEntry> m_entries;
};
