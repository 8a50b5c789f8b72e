#pragma once

#include "shared/asyncsqlquery.h"

#include <QList>
#include <QString>

// Pieces the query classes build their statements from. Values reach SQL only
// through SqlBinds; the texts made here hold column names and placeholder
// names of our own, never a value.
class LogicSql
{
public:
    // A null QString binds as NULL, where the texts compared with it are ''.
    static QString text(const QString &value);

    // " (column IS NULL OR column = '') ": the column holds no value.
    static QString noValue(const QString &column);
    // " (column IS NOT NULL AND column != '') ": the column holds a value.
    static QString hasValue(const QString &column);

    // The placeholders ":name0, :name1, ..." for an IN (...) list, one per
    // value, each bound into `binds`. An empty list still yields one
    // placeholder bound to '', so IN (...) matches only empty texts, as the
    // joined literal ('') did.
    static QString inList(const QString &name, const QList<QString> &values, SqlBinds &binds);

    // Restricts `column` to `value`, or to no value when `value` is empty:
    // " column = :name " with the value bound, or noValue(column).
    static QString optionalFilter(const QString &column, const QString &value,
                                  const QString &name, SqlBinds &binds);
};
