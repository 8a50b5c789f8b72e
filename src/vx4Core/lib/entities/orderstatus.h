#pragma once

#include "entities/baseentity.h"

// One named status an order can have, with its display text and colour.
class OrderStatus : public BaseEntity
{
public:
    static const QString TABLE_NAME;

    int id = 0;
    QString name;
    QString title;
    QString color;
    bool is_active = false;
    qint64 created_at = 0;
    qint64 updated_at = 0;

    QString tableName() const override { return TABLE_NAME; }
    void fromQuery(const QSqlQuery &query) override;
    bool isValid() const override { return id != 0; }
};
