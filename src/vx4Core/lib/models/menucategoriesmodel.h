#pragma once

#include "entities/menucategories.h"
#include "models/entitylistmodel.h"

// The menu categories not marked deleted, in their display order.
class MenuCategoriesModel : public EntityListModel<MenuCategories>
{
    Q_OBJECT
public:
    explicit MenuCategoriesModel(QObject *parent = nullptr);

    MenuCategories getById(int id) const;
};
