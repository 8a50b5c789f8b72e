#pragma once

#include "entities/baseentity.h"

// A table drawn on the plan of its hall. The name is an SQL keyword: statements
// write it as `table`.
class Table : public BaseEntity
{
public:
    static const QString TABLE_NAME;

    int id = 0;
    QString uuid;
    QString hall_uuid;
    QString name;
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
    QString shape;
    int max_guests = 0;

    QString tableName() const override { return TABLE_NAME; }
    void fromQuery(const QSqlQuery &query) override;
    bool isValid() const override { return id != 0; }
};
