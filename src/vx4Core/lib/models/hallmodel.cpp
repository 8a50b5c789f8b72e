#include "hallmodel.h"

HallModel::HallModel(QObject *parent) : EntityListModel(QStringLiteral("HALL"), parent)
{
    setSelect(QStringLiteral("SELECT * FROM hall WHERE deleted_at IS NULL ORDER BY id ASC;"));
    setCleanup(QStringLiteral(" DELETE FROM hall WHERE deleted_at IS NOT NULL AND uuid NOT IN ( SELECT hall_uuid FROM `table` WHERE hall_uuid IS NOT NULL )"));
    using T = Hall;
    setRoles(
        {
        {257, "idRole", [](const T &t) { return QVariant(t.id); }},
        {258, "uuidRole", [](const T &t) { return QVariant(t.uuid); }},
        {259, "nameRole", [](const T &t) { return QVariant(t.name); }},
        });
}

Hall HallModel::getByUuid(const QString &uuid) const
{
    return findFirst([&uuid](const Hall &h) { return h.uuid == uuid; });
}
