#pragma once

#include "entities/recipe.h"

#include <QFuture>

// Reads one recipe by its id.
class RecipeLogic
{
public:
    explicit RecipeLogic(int id) : m_id(id) {}

    // Deleted recipes are found too; no row gives an invalid Recipe.
    QFuture<Recipe> recipe() const;

private:
    int m_id = 0;
};
