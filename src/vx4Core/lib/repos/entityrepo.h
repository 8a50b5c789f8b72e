#pragma once

#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

// Stores synchronised records with a plain INSERT; the tables' unique key with
// ON CONFLICT REPLACE turns it into a replacement of the stored row. T is any
// record with tableName(), columns() and sqlBindValues(). Every value is
// bound: what a guest, a peer or the server sent never becomes SQL text.
class EntityRepo
{
public:
    template<typename T>
    static QFuture<void> insert(const T &entity)
    {
        return run(entity.tableName(), entity.columns(), {entity.sqlBindValues()});
    }

    // All rows in one statement: either every row is written or none. An
    // empty list runs nothing.
    template<typename T>
    static QFuture<void> insert(const QList<T> &entities)
    {
        if (entities.isEmpty())
            return QtFuture::makeReadyFuture();
        QList<QVariantList> rows;
        rows.reserve(entities.size());
        for (const T &entity : entities)
            rows.append(entity.sqlBindValues());
        const T &first = entities.first();
        return run(first.tableName(), first.columns(), rows);
    }

    // Deletes the order with its receipts, their items and the items' recipe
    // changes, deleted rows included, with the uuid bound. Off the GUI thread
    // the statements run at once on the caller's connection, inside its
    // transaction; the first failing statement ends the future with its
    // DBException and runs nothing after it.
    static QFuture<void> deleteOrderWithContent(const QString &orderUuid);

    // "INSERT INTO `table` (a, b) VALUES (..), (..);" built by concatenation,
    // so a "%1" inside a value is never taken for a placeholder.
    static QString statement(const QString &table, const QStringList &columns,
                             const QString &rows);

    // "(?,?,…)": one positional mark per column of a row.
    static QString valueMarks(qsizetype columns);

    // The most values one statement may bind (SQLite's own limit); a longer
    // list is written in several statements inside one savepoint.
    static constexpr int MaxBoundValues = 32766;

private:
    static QFuture<void> run(const QString &table, const QStringList &columns,
                             const QList<QVariantList> &rows);
};
