#pragma once

#include "entities/syncentityv2.h"
#include "shared/exceptions.h"

#include <QHash>
#include <QList>
#include <QMetaProperty>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <type_traits>

// One write transaction on the calling thread's connection to the point
// database. BEGIN IMMEDIATE takes the write lock up front, so the lookups and
// the write of a batch see no other writer in between and a busy database is
// waited for (busy timeout) instead of failing at the upgrade. Rolls back
// unless committed.
class BatchTransaction
{
public:
    BatchTransaction();
    ~BatchTransaction();
    BatchTransaction(const BatchTransaction &) = delete;
    BatchTransaction &operator=(const BatchTransaction &) = delete;

    QSqlDatabase db() const { return m_db; }
    void commit(); // throws DBException

private:
    QSqlDatabase m_db;
    bool m_open = false;
};

// The lookup by uuid and the insert of one table, each prepared once and
// reused for every row of the batch. Values are always bound.
class TableStatements
{
public:
    TableStatements(const QSqlDatabase &db, const QString &table, const QStringList &columns);

    // Positioned on the stored row with that uuid; false when there is none.
    // Column column(i) of the row holds the constructor's column i.
    QSqlQuery &lookup(const QString &uuid, bool *found);
    int column(int i) const { return m_column.at(i); }
    // Runs the read of every stored row among `uuids`, with one statement and
    // the columns as lookup() has them; the caller walks it with next().
    QSqlQuery &storedRows(const QStringList &uuids);
    // `values` in the order of the columns given to the constructor.
    void insert(const QVariantList &values);

private:
    void prepare(QSqlQuery &query, const QString &sql);
    [[noreturn]] void fail(const QSqlQuery &query) const;

    QString m_table;
    QSqlQuery m_lookup;
    QSqlQuery m_rows;
    QSqlQuery m_insert;
    QList<int> m_keep;   // positions of the distinct column names
    QList<int> m_column; // for each given column, its place among the distinct ones
};

// Reads and writes rows of the record type T inside a BatchTransaction.
template<typename T>
class EntityStatements
{
public:
    explicit EntityStatements(const BatchTransaction &transaction)
        : EntityStatements(transaction, T().columns())
    {
    }

    // Every stored row among `uuids` by uuid, read with one statement.
    QHash<QString, T> storedRows(const QStringList &uuids)
    {
        QHash<QString, T> rows;
        if (uuids.isEmpty())
            return rows;
        QSqlQuery &query = m_statements.storedRows(uuids);
        while (query.next()) {
            T row = read(query);
            const QString uuid = row.uuid;
            rows.insert(uuid, std::move(row));
        }
        query.finish();
        return rows;
    }

    // The stored row, or a default T (empty uuid) when there is none.
    T stored(const QString &uuid)
    {
        bool found = false;
        QSqlQuery &query = m_statements.lookup(uuid, &found);
        T row;
        if (found)
            row = read(query);
        query.finish();
        return row;
    }

    void write(const T &row)
    {
        m_statements.insert(
            GadgetEngine<SyncEntityV2>::sqlBindValues(row, T::staticMetaObject, &row));
    }

private:
    // The base names (uuid and the times) stand once in the columns: after
    // the record's own properties, or at their own place when the record
    // declares them itself.
    EntityStatements(const BatchTransaction &transaction, const QStringList &columns)
        : m_statements(transaction.db(), T::TABLE_NAME, columns),
          m_uuidColumn(int(columns.indexOf(QLatin1String("uuid")))),
          m_createdColumn(int(columns.indexOf(QLatin1String("created_at")))),
          m_updatedColumn(int(columns.indexOf(QLatin1String("updated_at"))))
    {
    }

    // The current row, read by position as fromQuery() reads by name: a NULL
    // leaves the property at its default, and uuid and the times are read as
    // the record keeps them.
    T read(const QSqlQuery &query) const
    {
        T row;
        const QMetaObject &meta = T::staticMetaObject;
        const int properties = meta.propertyCount() - meta.propertyOffset();
        for (int i = 0; i < properties; ++i) {
            const QVariant value = query.value(m_statements.column(i));
            if (!value.isNull())
                meta.property(meta.propertyOffset() + i).writeOnGadget(&row, value);
        }
        row.uuid = query.value(m_statements.column(m_uuidColumn)).toString();
        row.created_at = query.value(m_statements.column(m_createdColumn))
                             .value<std::decay_t<decltype(row.created_at)>>();
        row.updated_at = query.value(m_statements.column(m_updatedColumn))
                             .value<std::decay_t<decltype(row.updated_at)>>();
        return row;
    }

    TableStatements m_statements;
    int m_uuidColumn;
    int m_createdColumn;
    int m_updatedColumn;
};
