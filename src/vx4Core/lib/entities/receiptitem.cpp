#include "entities/receiptitem.h"

const QString ReceiptItem::TABLE_NAME = QStringLiteral("receipt_item");

bool ReceiptItem::isSame(const ReceiptItem &other) const
{
    return id == other.id && uuid == other.uuid && receipt_uuid == other.receipt_uuid
        && menu_id == other.menu_id && nomenclature_uuid == other.nomenclature_uuid
        && menu_price == other.menu_price && price == other.price && min_price == other.min_price
        && discount_id == other.discount_id && discount_amount == other.discount_amount
        && discount_receipt == other.discount_receipt && quantity == other.quantity
        && expense_bonus == other.expense_bonus && total == other.total
        && replenishment_bonus == other.replenishment_bonus && created_by == other.created_by
        && discount_base_sum == other.discount_base_sum
        && discount_base_percent == other.discount_base_percent && created_at == other.created_at
        && deleted_at == other.deleted_at && in_work == other.in_work
        && egais_status == other.egais_status && egais_description == other.egais_description
        && status == other.status && comment == other.comment && markcode == other.markcode
        && rr_status == other.rr_status && rr_description == other.rr_description
        && lmchz_status == other.lmchz_status && lmchz_description == other.lmchz_description
        && oism_status == other.oism_status && oism_description == other.oism_description
        && tspiot_status == other.tspiot_status && tspiot_description == other.tspiot_description
        && warehouse_writeoff_reason_uuid == other.warehouse_writeoff_reason_uuid
        && recipe_id == other.recipe_id && is_recipe_change == other.is_recipe_change
        && recipe_price == other.recipe_price && return_uuid == other.return_uuid
        && is_writeoff == other.is_writeoff
        && discount_parent_receipt_item_uuid == other.discount_parent_receipt_item_uuid;
}

bool ReceiptItem::operator==(const ReceiptItem &other) const
{
    return uuid == other.uuid && updated_at == other.updated_at;
}
