#pragma once

#include "entities/baseentity.h"

// A kind of fiscal payment object (the fiscal kind of goods or service).
class KktPaymentObject : public BaseEntity
{
public:
    static const QString TABLE_NAME;

    int id = 0;
    int system_code = 0;
    QString system_name;
    QString name;
    quint64 created_at = 0;
    quint64 updated_at = 0;

    QString tableName() const override { return TABLE_NAME; }
    void fromQuery(const QSqlQuery &query) override;
    bool isValid() const override { return id != 0; }
};
