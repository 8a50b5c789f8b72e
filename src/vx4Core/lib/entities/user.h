#pragma once

#include "entities/baseentity.h"

// A member of staff, identified at a terminal by a PIN. The PIN is kept as the
// server sends it and never leaves this record: there is no JSON form.
class User : public BaseEntity
{
public:
    static const QString TABLE_NAME;

    int id = 0;
    QString firstname;
    QString lastname;
    QString patronymic;
    QString pin;
    QString role_description;
    QString access;
    QString email;
    QString phone_number;
    QString inn;
    QString tip_code;
    bool is_active = true;
    qint64 created_at = 0;
    qint64 updated_at = 0;
    qint64 deleted_at = 0;

    QString tableName() const override { return TABLE_NAME; }
    void fromQuery(const QSqlQuery &query) override;
    bool isValid() const override { return id != 0; }
};
