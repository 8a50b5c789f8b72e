#pragma once

#include <QJsonArray>
#include <QJsonValue>
#include <QMap>
#include <QString>
#include <QVariant>

// Writes received rows of one table into the point database, on the calling
// thread's connection and in one transaction, in turn with the other
// received batches (see ReceivedWriteTurn). The order tables keep the row
// with the later updated_at; every other table takes the received row, its
// REPLACE constraint dropping a stored row of the same key.
class TablesUpdater
{
public:
    TablesUpdater();

    // Writes `rows` (column name to value; unknown keys ignored, missing
    // columns NULL). A table that does not exist here is skipped. A row the
    // table cannot take (not an object, no column of the table, a text that
    // is not a number in a time column or a numeric column of the shift and
    // queue tables, a constraint it violates) is left out with one warning
    // line; the other rows are stored. Throws DBException when the column
    // list cannot be read, and a plain AppException (after logging the
    // database's text under `logTag` and rolling back) when the table cannot
    // be written or committed.
    void updateTable(const QString &table, const QJsonArray &rows,
                     const char *logTag = "[SYNCDB]") const;

    // The value bound for one JSON value: text, a whole number as an
    // integer, any other number as a double, a boolean as 1 or 0, null (or
    // a missing key) as NULL, an array or object as its compact JSON text.
    static QVariant sqlValue(const QJsonValue &value);

    // The tables a terminal serves to a peer that asks for them, each
    // mapped to itself.
    QMap<QString, QString> tables;
};
