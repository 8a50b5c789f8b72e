#pragma once

#include "entities/nomenclature.h"

#include <QFuture>

// Reads one nomenclature position by its id, and how many recipes it has.
class NomenclatureLogic
{
public:
    explicit NomenclatureLogic(int id) : m_id(id) {}

    // No row gives an invalid Nomenclature.
    QFuture<Nomenclature> nomenclature() const;
    // Its recipes, deleted ones included.
    QFuture<int> recipeCount() const;

private:
    int m_id = 0;
};
