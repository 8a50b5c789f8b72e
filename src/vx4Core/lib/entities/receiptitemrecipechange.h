#pragma once

#include "entities/syncentityv2.h"

// One recipe change chosen for one receipt item: an article put in or an
// ingredient left out. Its own created_at and updated_at take the place of
// the base times.
class ReceiptItemRecipeChange : public SyncEntityV2
{
    Q_GADGET
    VX_GADGET_ENTITY(SyncEntityV2)
    VX_PROPERTY(int, id)
    VX_PROPERTY(QString, receipt_item_uuid)
    VX_PROPERTY_ZERO(int, base_price)
    VX_PROPERTY_ZERO(int, price)
    VX_PROPERTY_ZERO(int, discount_amount)
    VX_PROPERTY_ZERO(int, total)
    VX_PROPERTY(int, recipe_change_to_id)
    VX_PROPERTY_ZERO(int, discount_receipt_amount)
    VX_PROPERTY_ZERO(double, step_quantity)
    VX_PROPERTY_ZERO(double, quantity)
    VX_PROPERTY_ZERO(bool, is_removed)
    VX_PROPERTY(QString, removed_nomenclature_uuid)
    VX_PROPERTY(QString, removed_nomenclature_recipe_uuid)
    VX_PROPERTY(qlonglong, created_at)
    VX_PROPERTY(qlonglong, updated_at)
    VX_PROPERTY(qlonglong, deleted_at)
public:
    static const QString TABLE_NAME;

    QString tableName() const override { return TABLE_NAME; }

    // Same content; updated_at and the mask take no part, and a NaN quantity
    // is unequal to everything.
    bool operator==(const ReceiptItemRecipeChange &other) const;
};
