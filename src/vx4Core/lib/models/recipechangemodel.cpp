#include "recipechangemodel.h"

RecipeChangeModel::RecipeChangeModel(QObject *parent) : EntityListModel(QStringLiteral("RECIPECHANGE"), parent)
{
    setSelect(QStringLiteral("SELECT * FROM recipe_change ORDER BY id ASC;"));
    setCleanup(QStringLiteral("DELETE FROM recipe_change WHERE deleted_at IS NOT NULL"));
    setIdIndex([](const RecipeChange &r) { return r.id; });
    setUuidIndex([](const RecipeChange &r) { return r.uuid; });
    using T = RecipeChange;
    setRoles(
        {
        {257, "idRole", [](const T &t) { return QVariant(t.id); }},
        {258, "uuidRole", [](const T &t) { return QVariant(t.uuid); }},
        {259, "priceRole", {}},
        {260, "nameRole", [](const T &t) { return QVariant(t.name); }},
        {261, "createdAtRole", [](const T &t) { return QVariant(qint64(t.created_at)); }},
        {262, "updatedAtRole", [](const T &t) { return QVariant(qint64(t.updated_at)); }},
        });
}

RecipeChange RecipeChangeModel::getById(int id) const
{
    return byIdIndex(id);
}

RecipeChange RecipeChangeModel::getByUuid(const QString &uuid) const
{
    return byUuidIndex(uuid);
}

int RecipeChangeModel::indexOfId(int id) const
{
    return indexWhere([id](const RecipeChange &r) { return r.id == id; });
}
