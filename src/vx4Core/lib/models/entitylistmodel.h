#pragma once

#include "models/entitymodel.h"
#include "shared/asyncsqlquery.h"
#include "shared/contextcontinuation.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QReadLocker>
#include <QReadWriteLock>
#include <QSqlQuery>
#include <QVariant>
#include <QWriteLocker>
#include <atomic>
#include <functional>

// The rows of a model with the optional indexes some members keep beside
// them. An index entry names the last row holding that key.
template<typename T>
struct EntityRows
{
    QList<T> list;
    QHash<int, int> byId;
    QHash<QString, int> byUuid;
};

// The common machinery of the entity models over rows of type T: the load
// cycle, the cleanup cycle, roles from a table and locked lookups.
//
// Rows are read and parsed on the thread that runs the SELECT and swapped in
// on the model's own (GUI) thread inside one reset. Lookups may come from
// flows on pool threads: they read under the lock and get copies, so they
// see either the old rows or the new ones, never a half-built list. The lock
// is never held while the model emits, so a view reacting to a reset can read
// at once.
template<typename T>
class EntityListModel : public EntityModel
{
public:
    using EntityModel::removeOldEntity;
    using EntityModel::update;

    struct Role
    {
        int number;
        QByteArray name; // empty: reached by number only
        std::function<QVariant(const T &)> value; // null: named, carries nothing
    };

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        // A flat list: rows have no children.
        if (parent.isValid())
            return 0;
        QReadLocker lock(&m_lock);
        return int(m_rows.list.size());
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        const Role *def = findRole(role);
        if (!def || !def->value)
            return {};
        QReadLocker lock(&m_lock);
        const int row = index.row();
        if (row < 0 || row >= m_rows.list.size())
            return {};
        return def->value(m_rows.list.at(row));
    }

    QHash<int, QByteArray> roleNames() const override
    {
        if (!m_namedRoles)
            return QAbstractListModel::roleNames();
        QHash<int, QByteArray> names;
        for (const Role &def : m_roles) {
            if (!def.name.isEmpty())
                names.insert(def.number, def.name);
        }
        return names;
    }

    VoidFuture update(QString uuid) override
    {
        Q_UNUSED(uuid);
        if (m_selectSql.isEmpty())
            return QtFuture::makeReadyFuture();
        const quint64 serial = ++m_requested;
        auto prepare = m_prepare;
        auto idKey = m_idKey;
        auto uuidKey = m_uuidKey;
        const QFuture<EntityRows<T>> loaded = AsyncSQLQuery::read<EntityRows<T>>(
                   m_selectSql, {},
                   [prepare, idKey, uuidKey](QSqlQuery &query) {
                       EntityRows<T> rows;
                       while (AsyncSQLQuery::nextRow(query)) {
                           T entity;
                           entity.fromQuery(query);
                           rows.list.append(entity);
                       }
                       if (prepare)
                           prepare(rows.list);
                       buildIndexes(rows, idKey, uuidKey);
                       return rows;
                   });
        return continueIn(
            this, loaded,
            [this, serial](EntityRows<T> rows) {
                // A slower, older load must not overwrite a newer one.
                if (serial < m_applied)
                    return;
                m_applied = serial;
                changeRows([&rows](EntityRows<T> &held) { held = std::move(rows); });
            },
            [this](const AppException &e) { logFailure(m_tag, "load", e); });
    }

    VoidFuture removeOldEntity(int day) override
    {
        if (!m_cleanupSql)
            return QtFuture::makeReadyFuture();
        const QString tag = m_tag;
        const QByteArray className = metaObject()->className();
        return AsyncSQLQuery::exec(m_cleanupSql(day))
            .then([](const QSqlQuery &) {})
            .onFailed([className, tag](const AppException &e) {
                EntityModel::logFailure(className, tag, "remove", e);
            });
    }

    // A copy of the row, or the default entity outside the rows.
    T getByRow(int row) const
    {
        QReadLocker lock(&m_lock);
        return row >= 0 && row < m_rows.list.size() ? m_rows.list.at(row) : T();
    }

protected:
    EntityListModel(QString tag, QObject *parent) : EntityModel(parent), m_tag(std::move(tag)) {}

    // The model's SELECT; an empty text makes update() a no-op.
    void setSelect(const QString &sql) { m_selectSql = sql; }
    // The model's DELETE for a day count; unset means the model never cleans.
    void setCleanup(std::function<QString(int)> sql) { m_cleanupSql = std::move(sql); }
    void setCleanup(const QString &sql)
    {
        m_cleanupSql = [sql](int) { return sql; };
    }
    // The statement of a cleanup by age: the rows older than `day` days.
    static std::function<QString(int)> cleanupByAge(const QString &head, const QString &tail)
    {
        return [head, tail](int day) { return head + QString::number(day) + tail; };
    }
    void setRoles(QList<Role> roles, bool named = true)
    {
        m_roles = std::move(roles);
        m_namedRoles = named;
    }
    // Runs on the loading thread over the parsed rows, before they are indexed.
    void setPrepare(std::function<void(QList<T> &)> prepare) { m_prepare = std::move(prepare); }
    void setIdIndex(std::function<int(const T &)> key) { m_idKey = std::move(key); }
    void setUuidIndex(std::function<QString(const T &)> key) { m_uuidKey = std::move(key); }

    // Changes the rows inside one model reset. GUI thread only.
    void changeRows(const std::function<void(EntityRows<T> &)> &change)
    {
        beginResetModel();
        {
            QWriteLocker lock(&m_lock);
            change(m_rows);
        }
        endResetModel();
    }
    // Changes the rows with no notification (the caller brackets it).
    void changeRowsQuietly(const std::function<void(EntityRows<T> &)> &change)
    {
        QWriteLocker lock(&m_lock);
        change(m_rows);
    }

    template<typename Pred>
    T findFirst(Pred pred) const
    {
        QReadLocker lock(&m_lock);
        for (const T &entity : m_rows.list) {
            if (pred(entity))
                return entity;
        }
        return T();
    }
    template<typename Pred>
    int indexWhere(Pred pred) const
    {
        QReadLocker lock(&m_lock);
        for (int row = 0; row < m_rows.list.size(); ++row) {
            if (pred(m_rows.list.at(row)))
                return row;
        }
        return -1;
    }
    template<typename Pred>
    QList<T> filtered(Pred pred) const
    {
        QReadLocker lock(&m_lock);
        QList<T> found;
        for (const T &entity : m_rows.list) {
            if (pred(entity))
                found.append(entity);
        }
        return found;
    }
    QList<T> allRows() const
    {
        QReadLocker lock(&m_lock);
        return m_rows.list;
    }
    T byIdIndex(int id) const
    {
        QReadLocker lock(&m_lock);
        const auto it = m_rows.byId.constFind(id);
        return it == m_rows.byId.cend() ? T() : m_rows.list.at(*it);
    }
    T byUuidIndex(const QString &uuid) const
    {
        QReadLocker lock(&m_lock);
        // QHash tells a null key from an empty one; the lookups must not.
        const auto it = m_rows.byUuid.constFind(uuid.isNull() ? QStringLiteral("") : uuid);
        return it == m_rows.byUuid.cend() ? T() : m_rows.list.at(*it);
    }

    static void buildIndexes(EntityRows<T> &rows, const std::function<int(const T &)> &idKey,
                             const std::function<QString(const T &)> &uuidKey)
    {
        rows.byId.clear();
        rows.byUuid.clear();
        for (int row = 0; row < rows.list.size(); ++row) {
            if (idKey)
                rows.byId.insert(idKey(rows.list.at(row)), row);
            if (uuidKey) {
                const QString key = uuidKey(rows.list.at(row));
                rows.byUuid.insert(key.isNull() ? QStringLiteral("") : key, row);
            }
        }
    }

    const QString m_tag;

private:
    const Role *findRole(int number) const
    {
        for (const Role &def : m_roles) {
            if (def.number == number)
                return &def;
        }
        return nullptr;
    }

    QString m_selectSql;
    std::function<QString(int)> m_cleanupSql;
    QList<Role> m_roles;
    bool m_namedRoles = true;
    std::function<void(QList<T> &)> m_prepare;
    std::function<int(const T &)> m_idKey;
    std::function<QString(const T &)> m_uuidKey;

    mutable QReadWriteLock m_lock;
    EntityRows<T> m_rows;
    std::atomic<quint64> m_requested{0};
    quint64 m_applied = 0; // GUI thread only
};
