#pragma once

#include "entities/user.h"
#include "models/entitylistmodel.h"

// The users who have a PIN, inactive and deleted ones included, for the PIN
// login and the rights checks. Views learn whether a user has a PIN, never
// the PIN itself.
class UserModel : public EntityListModel<User>
{
    Q_OBJECT
public:
    explicit UserModel(QObject *parent = nullptr);

    // The first user with exactly this PIN; an empty PIN matches nobody.
    User getByPin(const QString &pin) const;
    User getById(int id) const;
};
