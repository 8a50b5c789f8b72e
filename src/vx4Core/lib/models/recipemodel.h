#pragma once

#include "entities/recipe.h"
#include "models/entitylistmodel.h"

// Every recipe row, deleted ones included, by ascending id.
class RecipeModel : public EntityListModel<Recipe>
{
    Q_OBJECT
public:
    explicit RecipeModel(QObject *parent = nullptr);

    // The first row with that id or uuid (lowest row wins).
    Recipe getById(int id) const;
    Recipe getByUuid(const QString &uuid) const;
    int indexOfId(const int &id) const;
};
