#pragma once

#include "entities/baseentity.h"

// Ties a barcode value to a menu position and, optionally, one of its recipes.
class Barcode : public BaseEntity
{
public:
    static const QString TABLE_NAME;

    int id = 0;
    int menu_id = 0;
    QByteArray barcode;
    QString recipe_uuid;
    quint64 created_at = 0;
    quint64 updated_at = 0;
    quint64 deleted_at = 0;

    QString tableName() const override { return TABLE_NAME; }
    void fromQuery(const QSqlQuery &query) override;
    bool isValid() const override { return id != 0; }
};
