#pragma once

#include "entities/baseentity.h"

// A department of the point; menu positions name theirs.
class Department : public BaseEntity
{
public:
    static const QString TABLE_NAME;

    int id = 0;
    QString name;
    qint64 created_at = 0;
    qint64 updated_at = 0;
    qint64 deleted_at = 0;

    QString tableName() const override { return TABLE_NAME; }
    void fromQuery(const QSqlQuery &query) override;
    bool isValid() const override { return id != 0; }
};
