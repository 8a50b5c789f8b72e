#include "usermodel.h"

UserModel::UserModel(QObject *parent) : EntityListModel(QStringLiteral("USER"), parent)
{
    setSelect(QStringLiteral("SELECT * FROM user_general WHERE pin IS NOT NULL;"));
    setCleanup(QStringLiteral(
        " DELETE FROM user_general WHERE deleted_at IS NOT NULL AND id NOT IN ( SELECT created_by "
        "FROM receipt WHERE created_by IS NOT NULL UNION SELECT created_by FROM receipt_item WHERE "
        "created_by IS NOT NULL UNION SELECT created_by FROM shift WHERE created_by IS NOT NULL "
        "UNION SELECT created_by FROM `order` WHERE created_by IS NOT NULL UNION SELECT created_by "
        "FROM receipt_payment WHERE created_by IS NOT NULL UNION SELECT created_by FROM "
        "shift_transaction WHERE created_by IS NOT NULL);"));
    using T = User;
    setRoles({
        {257, "idRole", [](const T &t) { return QVariant(t.id); }},
        {258, "firstnameRole", [](const T &t) { return QVariant(t.firstname); }},
        {259, "lastnameRole", [](const T &t) { return QVariant(t.lastname); }},
        {260, "usernameRole", [](const T &t) { return QVariant(t.patronymic); }},
        // Whether a PIN is set: the PIN is a credential and stays in the core.
        {261, "pinRole", [](const T &t) { return QVariant(!t.pin.isEmpty()); }},
        {262, "rolenameRole", [](const T &t) { return QVariant(t.role_description); }},
        {263, "accessRole", [](const T &t) { return QVariant(t.access); }},
        {264, "emailRole", [](const T &t) { return QVariant(t.email); }},
        {265, "phoneRole", [](const T &t) { return QVariant(t.phone_number); }},
    });
}

User UserModel::getByPin(const QString &pin) const
{
    // Users stored with an empty PIN must not be signed in by an empty entry.
    if (pin.isEmpty())
        return User();
    return findFirst([&pin](const User &u) { return u.pin == pin; });
}

User UserModel::getById(int id) const
{
    return findFirst([id](const User &u) { return u.id == id; });
}
