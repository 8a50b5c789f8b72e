#pragma once

#include "entities/baseentity.h"

// The delivery details of one order.
class OrderDelivery : public BaseEntity
{
public:
    static const QString TABLE_NAME;

    int id = 0;
    QString uuid;
    QString order_uuid;
    qint64 courier_arivment_at = 0;
    QString additional_phone_numbers;
    QString client_name;
    QString phone_number;
    QString pickup_code;
    QString real_phone_number;
    qint64 created_at = 0;
    qint64 updated_at = 0;
    qint64 deleted_at = 0;

    QString tableName() const override { return TABLE_NAME; }
    void fromQuery(const QSqlQuery &query) override;
    bool isValid() const override { return id != 0; }
};
