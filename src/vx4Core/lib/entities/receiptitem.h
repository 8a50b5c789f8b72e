#pragma once

#include "entities/syncentityv2.h"
#include "constants/receiptitemconstants.h"

// One line of a receipt: a menu position with its prices, discounts, bonuses,
// quantity, preparation status and the answers of the marking checks.
class ReceiptItem : public SyncEntityV2
{
    Q_GADGET
    VX_GADGET_ENTITY(SyncEntityV2)
    VX_PROPERTY(int, id)
    VX_PROPERTY(QString, receipt_uuid)
    VX_PROPERTY(int, menu_id)
    VX_PROPERTY(QString, nomenclature_uuid)
    VX_PROPERTY_ZERO(int, menu_price)
    VX_PROPERTY_ZERO(int, price)
    VX_PROPERTY_ZERO(int, min_price)
    VX_PROPERTY(int, discount_id)
    VX_PROPERTY(QString, discount_uuid)
    VX_PROPERTY_ZERO(int, discount_amount)
    VX_PROPERTY_ZERO(int, discount_receipt)
    VX_PROPERTY_ZERO(double, quantity)
    VX_PROPERTY_ZERO(int, expense_bonus)
    VX_PROPERTY_ZERO(int, total)
    VX_PROPERTY_ZERO(int, replenishment_bonus)
    VX_PROPERTY_ZERO(int, created_by)
    VX_PROPERTY_ZERO(int, discount_base_sum)
    VX_PROPERTY_ZERO(double, discount_base_percent)
    VX_PROPERTY_ZERO(bool, in_work)
    VX_PROPERTY_ZERO(bool, is_recipe_change)
    VX_PROPERTY(int, recipe_id)
    VX_PROPERTY_ZERO(int, recipe_price)
    VX_PROPERTY(QString, discount_parent_receipt_item_uuid)
    VX_PROPERTY(QString, status)
    VX_PROPERTY(QString, return_uuid)
    VX_PROPERTY(QString, markcode)
    VX_PROPERTY(QString, rr_status)
    VX_PROPERTY(QString, rr_description)
    VX_PROPERTY(QString, lmchz_status)
    VX_PROPERTY(QString, lmchz_description)
    VX_PROPERTY(QString, oism_status)
    VX_PROPERTY(QString, oism_description)
    VX_PROPERTY(QString, egais_status)
    VX_PROPERTY(QString, egais_description)
    VX_PROPERTY(QString, tspiot_status)
    VX_PROPERTY(QString, tspiot_description)
    VX_PROPERTY(QString, comment)
    VX_PROPERTY(QString, warehouse_writeoff_reason_uuid)
    VX_PROPERTY_ZERO(bool, is_writeoff)
    VX_PROPERTY(qlonglong, deleted_at)
public:
    static const QString TABLE_NAME;

    QString tableName() const override { return TABLE_NAME; }

    // Same content; discount_uuid, updated_at and the mask take no part, and
    // a NaN quantity is unequal to everything.
    bool isSame(const ReceiptItem &other) const;
    // Same uuid and updated_at.
    bool operator==(const ReceiptItem &other) const;
};
