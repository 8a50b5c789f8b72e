#include "menucategoriesmodel.h"

MenuCategoriesModel::MenuCategoriesModel(QObject *parent) : EntityListModel(QStringLiteral("MENUCATEGORIES"), parent)
{
    setSelect(QStringLiteral("SELECT * FROM menu_category WHERE deleted_at IS NULL ORDER BY COALESCE(sort_position, 2147483647), id"));
    setCleanup(QStringLiteral(" DELETE FROM menu_category  WHERE deleted_at IS NOT NULL AND id NOT IN ( SELECT category_id FROM menu WHERE category_id IS NOT NULL )"));
    using T = MenuCategories;
    setRoles(
        {
        {257, "idRole", [](const T &t) { return QVariant(t.id); }},
        {258, "uuidRole", [](const T &t) { return QVariant(t.uuid); }},
        {259, "parentIdRole", [](const T &t) { return QVariant(t.parent_id); }},
        {260, "nameRole", [](const T &t) { return QVariant(t.name); }},
        {261, "imageRole", [](const T &t) { return QVariant(t.image); }},
        {262, "iconRole", [](const T &t) { return QVariant(t.icon); }},
        {263, "iconColorRole", [](const T &t) { return QVariant(t.icon_color); }},
        {264, "backgroundColorRole", [](const T &t) { return QVariant(t.background_color); }},
        {265, "sortPositionRole", [](const T &t) { return QVariant(t.sort_position); }},
        });
}

MenuCategories MenuCategoriesModel::getById(int id) const
{
    return findFirst([id](const MenuCategories &c) { return c.id == id; });
}
