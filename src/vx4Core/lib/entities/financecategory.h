#pragma once

#include "entities/baseentity.h"

// A category a cash transaction is booked to.
class FinanceCategory : public BaseEntity
{
public:
    static const QString TABLE_NAME;

    int id = 0;
    int parent_id = 0;
    QString name;
    bool is_active = false;
    bool allow_replenishment = false;
    bool allow_expense = false;
    bool allow_transfer = false;
    qint64 created_at = 0;
    qint64 updated_at = 0;
    qint64 deleted_at = 0;

    QString tableName() const override { return TABLE_NAME; }
    void fromQuery(const QSqlQuery &query) override;
    bool isValid() const override { return id != 0; }
};
