#pragma once

#include "entities/baseentity.h"

// One threshold of a stepped client discount.
class DiscountStep : public BaseEntity
{
public:
    static const QString TABLE_NAME;

    int id = 0;
    int discount_id = 0;
    int step = 0;
    int percent = 0;
    int up_amount = 0;
    qint64 created_at = 0;
    qint64 updated_at = 0;

    QString tableName() const override { return TABLE_NAME; }
    void fromQuery(const QSqlQuery &query) override;
    bool isValid() const override { return id != 0; }
};
