#pragma once

#include "entities/baseentity.h"

// A way of payment.
class PaymentType : public BaseEntity
{
public:
    static const QString TABLE_NAME;

    int id = 0;
    QString type;
    QString name;
    bool is_fiscal = false;
    bool is_active = true;
    QString icon;
    QString image;
    qint64 created_at = 0;
    qint64 updated_at = 0;
    qint64 deleted_at = 0;

    QString tableName() const override { return TABLE_NAME; }
    void fromQuery(const QSqlQuery &query) override;
    bool isValid() const override { return id != 0; }
};
