#pragma once

#include <QList>
#include <QString>

// The tables of the current point schema, each with the one statement that
// creates it. A fresh database runs them all; migrations that add a table in
// its current form use the same text.
class CurrentSchema
{
public:
    struct Table {
        QString name;
        QString createSql;
    };

    static const QList<Table> &tables();
    static QString createStatement(const QString &table);
};
