#pragma once

#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

// Reads the current row of a query by column name. A column the row lacks,
// or a query that stands on no row, reads as an invalid value (0, empty text,
// false) and stays quiet instead of warning on every row.
class RowReader
{
public:
    explicit RowReader(const QSqlQuery &query)
        : m_query(query), m_record(query.isValid() ? query.record() : QSqlRecord())
    {}

    QVariant operator[](const char *column) const
    {
        const int index = m_record.indexOf(QLatin1String(column));
        return index < 0 ? QVariant() : m_query.value(index);
    }

private:
    const QSqlQuery &m_query;
    QSqlRecord m_record;
};
