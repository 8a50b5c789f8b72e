#include "entities/user.h"

#include "entities/rowreader.h"

const QString User::TABLE_NAME = QStringLiteral("user_general");

void User::fromQuery(const QSqlQuery &query)
{
    const RowReader row(query);
    id = row["id"].toInt();
    firstname = row["firstname"].toString();
    lastname = row["lastname"].toString();
    patronymic = row["patronymic"].toString();
    pin = row["pin"].toString();
    role_description = row["role_description"].toString();
    access = row["access"].toString();
    email = row["email"].toString();
    phone_number = row["phone_number"].toString();
    inn = row["inn"].toString();
    tip_code = row["tip_code"].toString();
    is_active = row["is_active"].toBool();
    created_at = row["created_at"].toULongLong();
    updated_at = row["updated_at"].toULongLong();
    deleted_at = row["deleted_at"].toULongLong();
}
