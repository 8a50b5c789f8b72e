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

    // The indexes of the hot read paths (the queue's orders with their item
    // counts, a receipt's items, an order's receipts), each with the one
    // statement that creates it; created after the tables.
    struct Index {
        QString name;
        QString createSql;
    };
    static const QList<Index> &indexes();
};
