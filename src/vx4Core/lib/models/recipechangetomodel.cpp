#include "recipechangetomodel.h"

RecipeChangeToModel::RecipeChangeToModel(QObject *parent) : EntityListModel(QStringLiteral("RECIPECHANGETO"), parent)
{
    setSelect(QStringLiteral("SELECT * FROM recipe_change_to ORDER BY id ASC;"));
    setCleanup(QStringLiteral("DELETE FROM recipe_change_to WHERE deleted_at IS NOT NULL"));
    setIdIndex([](const RecipeChangeTo &r) { return r.id; });
    using T = RecipeChangeTo;
    setRoles(
        {
        {257, "idRole", [](const T &t) { return QVariant(t.id); }},
        {258, "priceRole", [](const T &t) { return QVariant(t.price); }},
        {259, "recipeChangeUuidRole", {}},
        {260, "nomenclatureIdRole", [](const T &t) { return QVariant(t.nomenclature_id); }},
        {261, "nomenclatureRecipeIdRole", [](const T &t) { return QVariant(t.nomenclature_recipe_id); }},
        {262, "createdAtRole", [](const T &t) { return QVariant(qint64(t.created_at)); }},
        {263, "updatedAtRole", [](const T &t) { return QVariant(qint64(t.updated_at)); }},
        });
}

RecipeChangeTo RecipeChangeToModel::getById(int id) const
{
    return byIdIndex(id);
}

int RecipeChangeToModel::indexOfId(int id) const
{
    return indexWhere([id](const RecipeChangeTo &r) { return r.id == id; });
}
