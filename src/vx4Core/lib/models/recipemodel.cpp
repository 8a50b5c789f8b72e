#include "recipemodel.h"

RecipeModel::RecipeModel(QObject *parent) : EntityListModel(QStringLiteral("RECIPE"), parent)
{
    setSelect(QStringLiteral("SELECT * FROM recipe ORDER BY id ASC;"));
    setCleanup(QStringLiteral("DELETE FROM recipe WHERE deleted_at IS NOT NULL"));
    using T = Recipe;
    setRoles(
        {
        {257, "idRole", [](const T &t) { return QVariant(t.id); }},
        {258, "uuidRole", [](const T &t) { return QVariant(t.uuid); }},
        {259, "nomenclatureIdRole", [](const T &t) { return QVariant(t.nomenclature_id); }},
        {260, "isDefaultRole", [](const T &t) { return QVariant(t.is_default); }},
        {261, "nameRole", [](const T &t) { return QVariant(t.name); }},
        {262, "priceRole", [](const T &t) { return QVariant(t.price); }},
        {263, "quantityRole", [](const T &t) { return QVariant(t.quantity); }},
        {264, "activeFromRole", [](const T &t) { return QVariant(t.active_from); }},
        {265, "activeToRole", [](const T &t) { return QVariant(t.active_to); }},
        {266, "createdAtRole", [](const T &t) { return QVariant(qint64(t.created_at)); }},
        {267, "updatedAtRole", [](const T &t) { return QVariant(qint64(t.updated_at)); }},
        {268, "deletedAtRole", [](const T &t) { return QVariant(qint64(t.deleted_at)); }},
        {269, "quantityInRole", [](const T &t) { return QVariant(t.quantity_in); }},
        {270, "minQuantityInRole", [](const T &t) { return QVariant(t.min_quantity_in); }},
        {271, "stepQuantityInRole", [](const T &t) { return QVariant(t.step_quantity_in); }},
        {272, "processDescriptionRole", [](const T &t) { return QVariant(t.process_description); }},
        });
}

Recipe RecipeModel::getById(int id) const
{
    return findFirst([id](const Recipe &r) { return r.id == id; });
}

Recipe RecipeModel::getByUuid(const QString &uuid) const
{
    return findFirst([&uuid](const Recipe &r) { return r.uuid == uuid; });
}

int RecipeModel::indexOfId(const int &id) const
{
    return indexWhere([id](const Recipe &r) { return r.id == id; });
}
