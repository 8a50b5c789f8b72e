#pragma once

#include "entities/syncentityv3.h"

// Puts a menu category, a menu item or a recipe into a menu group or a
// discount.
class MenuGroupRule : public SyncEntityV3
{
    Q_GADGET
    VX_GADGET_ENTITY(SyncEntityV3)
    VX_PROPERTY(QString, uuid)
    VX_PROPERTY(QString, owner_uuid)
    VX_PROPERTY(QString, owner_type)
    VX_PROPERTY(int, is_include)
    VX_PROPERTY(QString, menu_category_uuid)
    VX_PROPERTY(QString, menu_uuid)
    VX_PROPERTY(QString, recipe_uuid)
    VX_PROPERTY_ZERO(int, created_by)
    VX_PROPERTY(QString, deleted_at)
public:
    static const QString TABLE_NAME;

    QString tableName() const override { return TABLE_NAME; }
};
