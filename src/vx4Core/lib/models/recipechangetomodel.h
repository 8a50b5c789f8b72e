#pragma once

#include "entities/recipechangeto.h"
#include "models/entitylistmodel.h"

// Every recipe change target, deleted ones included, by ascending id, with an
// index by id (the last row of an id wins).
class RecipeChangeToModel : public EntityListModel<RecipeChangeTo>
{
    Q_OBJECT
public:
    explicit RecipeChangeToModel(QObject *parent = nullptr);

    RecipeChangeTo getById(int id) const;
    // The first row with that id, by a scan.
    int indexOfId(int id) const;
};
