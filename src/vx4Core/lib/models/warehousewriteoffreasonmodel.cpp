#include "warehousewriteoffreasonmodel.h"

WarehouseWriteoffReasonModel::WarehouseWriteoffReasonModel(QObject *parent) : EntityListModel(QStringLiteral("WAREHOUSEWRITEOFFREASON"), parent)
{
    setSelect(QStringLiteral("SELECT * FROM warehouse_writeoff_reason WHERE deleted_at IS NULL ORDER BY id ASC;"));
    using T = WarehouseWriteoffReason;
    setRoles(
        {
        {257, "idRole", [](const T &t) { return QVariant(t.id); }},
        {258, "uuidRole", [](const T &t) { return QVariant(t.uuid); }},
        {259, "nameRole", [](const T &t) { return QVariant(t.name); }},
        {260, "forWriteoffRole", [](const T &t) { return QVariant(t.for_writeoff); }},
        {261, "forReceiptItemRole", [](const T &t) { return QVariant(t.for_receipt_item); }},
        });
}

WarehouseWriteoffReason WarehouseWriteoffReasonModel::getByUuid(const QString &uuid) const
{
    return findFirst([&uuid](const WarehouseWriteoffReason &r) { return r.uuid == uuid; });
}
