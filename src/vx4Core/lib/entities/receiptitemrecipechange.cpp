#include "entities/receiptitemrecipechange.h"

const QString ReceiptItemRecipeChange::TABLE_NAME = QStringLiteral("receipt_item_recipe_change");

bool ReceiptItemRecipeChange::operator==(const ReceiptItemRecipeChange &other) const
{
    return id == other.id && uuid == other.uuid && price == other.price
        && base_price == other.base_price && discount_amount == other.discount_amount
        && recipe_change_to_id == other.recipe_change_to_id
        && discount_receipt_amount == other.discount_receipt_amount
        && receipt_item_uuid == other.receipt_item_uuid && quantity == other.quantity
        && total == other.total && removed_nomenclature_uuid == other.removed_nomenclature_uuid
        && removed_nomenclature_recipe_uuid == other.removed_nomenclature_recipe_uuid
        && is_removed == other.is_removed && step_quantity == other.step_quantity
        && created_at == other.created_at && deleted_at == other.deleted_at;
}
