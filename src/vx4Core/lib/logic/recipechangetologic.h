#pragma once

#include "entities/recipechangeto.h"

#include <QFuture>

// Reads one option of a modifier by its id.
class RecipeChangeToLogic
{
public:
    explicit RecipeChangeToLogic(int id) : m_id(id) {}

    // No row gives an invalid RecipeChangeTo.
    QFuture<RecipeChangeTo> recipeChangeTo() const;

private:
    int m_id = 0;
};
