#pragma once

#include "entities/recipechange.h"
#include "models/entitylistmodel.h"

// Every recipe change, deleted ones included, by ascending id, with indexes by
// id and by uuid (the last row of a key wins).
class RecipeChangeModel : public EntityListModel<RecipeChange>
{
    Q_OBJECT
public:
    explicit RecipeChangeModel(QObject *parent = nullptr);

    RecipeChange getById(int id) const;
    RecipeChange getByUuid(const QString &uuid) const;
    // The first row with that id, by a scan.
    int indexOfId(int id) const;
};
