#include "tablemodel.h"

TableModel::TableModel(QObject *parent) : EntityListModel(QStringLiteral("TABLE"), parent)
{
    setSelect(QStringLiteral("SELECT t.* FROM `table` t WHERE deleted_at IS NULL;"));
    setCleanup(QStringLiteral(" DELETE FROM `table`  WHERE deleted_at IS NOT NULL AND uuid NOT IN ( SELECT table_uuid FROM `order` WHERE table_uuid IS NOT NULL )"));
    using T = Table;
    setRoles(
        {
        {257, "idRole", [](const T &t) { return QVariant(t.id); }},
        {258, "uuidRole", [](const T &t) { return QVariant(t.uuid); }},
        {259, "hallUuidRole", [](const T &t) { return QVariant(t.hall_uuid); }},
        {260, "nameRole", [](const T &t) { return QVariant(t.name); }},
        {261, "xRole", [](const T &t) { return QVariant(t.x); }},
        {262, "yRole", [](const T &t) { return QVariant(t.y); }},
        {263, "widthRole", [](const T &t) { return QVariant(t.width); }},
        {264, "heightRole", [](const T &t) { return QVariant(t.height); }},
        {265, "shapeRole", [](const T &t) { return QVariant(t.shape); }},
        {266, "maxGuestRole", [](const T &t) { return QVariant(t.max_guests); }},
        });
}

Table TableModel::getByUuid(const QString &uuid) const
{
    return findFirst([&uuid](const Table &t) { return t.uuid == uuid; });
}
