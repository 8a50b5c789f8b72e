#pragma once

#include "entities/syncentityv2.h"

// A position of the menu that can be sold, with the point's own favourite and
// stop-list marks. Its own created_at and updated_at take the place of the
// base times.
class Menu : public SyncEntityV2
{
    Q_GADGET
    VX_GADGET_ENTITY(SyncEntityV2)
    VX_PROPERTY(int, id)
    VX_PROPERTY(int, category_id)
    VX_PROPERTY(QString, legal_entity_uuid)
    VX_PROPERTY(QString, name)
    VX_PROPERTY(QString, vat)
    VX_PROPERTY(QString, taxation)
    VX_PROPERTY_ZERO(int, price)
    VX_PROPERTY_ZERO(bool, is_bulk)
    VX_PROPERTY_ZERO(bool, is_active)
    VX_PROPERTY_ZERO(bool, is_free_price)
    VX_PROPERTY_ZERO(int, sort_position)
    VX_PROPERTY(int, nomenclature_id)
    VX_PROPERTY(int, department_id)
    VX_PROPERTY(QString, image)
    VX_PROPERTY(QString, icon)
    VX_PROPERTY(QString, icon_color)
    VX_PROPERTY(QString, description)
    VX_PROPERTY(QString, compound)
    VX_PROPERTY(QString, allergens)
    VX_PROPERTY(double, carbohydrate)
    VX_PROPERTY(double, fat)
    VX_PROPERTY(double, protein)
    VX_PROPERTY(double, kilocalories)
    VX_PROPERTY(QString, measurement)
    VX_PROPERTY(int, measurement_code)
    VX_PROPERTY(int, kkt_payment_object_id)
    VX_PROPERTY(qlonglong, deleted_at)
    VX_PROPERTY(qlonglong, updated_at)
    VX_PROPERTY(qlonglong, created_at)
    VX_PROPERTY_ZERO(bool, is_favorite)
    VX_PROPERTY(int, favorite_by)
    VX_PROPERTY(qlonglong, favorite_at)
    VX_PROPERTY_ZERO(bool, is_stopped)
    VX_PROPERTY(int, stopped_by)
    VX_PROPERTY(qlonglong, stopped_at)
    VX_PROPERTY(QString, stopped_comment)
    VX_PROPERTY(QString, background_color)
    VX_PROPERTY_ZERO(double, max_discount_percent)
    VX_PROPERTY_ZERO(double, max_expense_bonus_percent)
    VX_PROPERTY_ZERO(double, max_replenishment_bonus_percent)
    VX_PROPERTY_ZERO(bool, is_age_restricted)
public:
    static const QString TABLE_NAME;

    Menu();
    QString tableName() const override { return TABLE_NAME; }
};
