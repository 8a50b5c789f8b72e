#pragma once

#include "entities/baseentity.h"

// A legal entity of the point, in whose name receipts are issued.
class LegalEntity : public BaseEntity
{
public:
    static const QString TABLE_NAME;

    int id = 0;
    QString uuid;
    int parent_id = 0;
    QString type;
    QString taxation;
    QString name;
    QString reverse_name;
    QString inn;
    QString kpp;
    QString legal_address;
    QString post_address;
    qint64 created_at = 0;
    qint64 updated_at = 0;
    qint64 deleted_at = 0;

    QString tableName() const override { return TABLE_NAME; }
    void fromQuery(const QSqlQuery &query) override;
    bool isValid() const override { return id != 0; }
};
