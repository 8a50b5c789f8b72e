#include "menumodel.h"

#include "repos/entityrepo.h"
#include "shared/contextcontinuation.h"

MenuModel::MenuModel(QObject *parent) : EntityListModel(QStringLiteral("MENU"), parent)
{
    setSelect(QStringLiteral("SELECT * FROM menu WHERE is_active = 1 AND deleted_at IS NULL ORDER "
                             "BY COALESCE(sort_position, 2147483647), id"));
    // A receipt line without a menu id must not keep every deleted position:
    // NOT IN over a set holding NULL is never true.
    setCleanup(QStringLiteral(" DELETE FROM menu WHERE deleted_at IS NOT NULL AND (id NOT IN "
                              "(SELECT menu_id FROM receipt_item WHERE menu_id IS NOT NULL))"));
    setIdIndex([](const Menu &m) { return m.id; });
    using T = Menu;
    setRoles(
        {
            {257, {}, [](const T &t) { return QVariant(t.id); }},
            {258, {}, [](const T &t) { return QVariant(t.uuid); }},
            {259, {}, [](const T &t) { return QVariant(t.legal_entity_uuid); }},
            {260, {}, [](const T &t) { return QVariant(t.category_id); }},
            {261, {}, [](const T &t) { return QVariant(t.tableName()); }},
            {262, {}, [](const T &t) { return QVariant(t.vat); }},
            {263, {}, [](const T &t) { return QVariant(t.taxation); }},
            {264, {}, [](const T &t) { return QVariant(t.price); }},
            {265, {}, [](const T &t) { return QVariant(t.is_bulk); }},
            {266, {}, [](const T &t) { return QVariant(t.is_active); }},
            {268, {}, [](const T &t) { return QVariant(t.department_id); }},
            {269, {}, [](const T &t) { return QVariant(t.sort_position); }},
            {270, {}, [](const T &t) { return QVariant(t.image); }},
            {271, {}, [](const T &t) { return QVariant(t.icon); }},
            {272, {}, [](const T &t) { return QVariant(t.icon_color); }},
            {273, {}, [](const T &t) { return QVariant(qint64(t.created_at)); }},
            {274, {}, [](const T &t) { return QVariant(qint64(t.updated_at)); }},
            {275, {}, [](const T &t) { return QVariant(qint64(t.deleted_at)); }},
            {276, {}, [](const T &t) { return QVariant(t.measurement); }},
            {277, {}, [](const T &t) { return QVariant(t.description); }},
            {278, {}, [](const T &t) { return QVariant(t.compound); }},
            {279, {}, [](const T &t) { return QVariant(t.allergens); }},
            {280, {}, [](const T &t) { return QVariant(t.carbohydrate); }},
            {281, {}, [](const T &t) { return QVariant(t.fat); }},
            {282, {}, [](const T &t) { return QVariant(t.protein); }},
            {283, {}, [](const T &t) { return QVariant(t.kilocalories); }},
            {284, {}, [](const T &t) { return QVariant(t.kkt_payment_object_id); }},
            {285, {}, [](const T &t) { return QVariant(t.nomenclature_id); }},
            {286, {}, [](const T &t) { return QVariant(t.is_favorite); }},
            {287, {}, [](const T &t) { return QVariant(t.favorite_by); }},
            {288, {}, [](const T &t) { return QVariant(qint64(t.favorite_at)); }},
        },
        false);
}

Menu MenuModel::getById(int id) const
{
    return byIdIndex(id);
}

VoidFuture MenuModel::insert(const Menu &menu)
{
    return continueIn(
        this, EntityRepo::insert(menu), [this, menu] { showRow(menu); },
        [this](const AppException &e) {
            logFailure(m_tag, "save", e);
            e.raise();
        });
}

void MenuModel::showRow(const Menu &menu)
{
    changeRows([&menu](EntityRows<Menu> &rows) {
        int found = -1;
        for (int row = 0; row < rows.list.size(); ++row) {
            if (rows.list.at(row).id == menu.id) {
                found = row;
                break;
            }
        }
        if (found < 0) {
            rows.byId.insert(menu.id, int(rows.list.size()));
            rows.list.append(menu);
        } else if (menu.deleted_at != 0) {
            removeFromIndex(rows, menu.id);
            rows.list.removeAt(found);
        } else {
            rows.list[found] = menu;
        }
    });
}

void MenuModel::removeFromIndex(EntityRows<Menu> &rows, int id)
{
    const auto it = rows.byId.constFind(id);
    if (it == rows.byId.cend())
        return;
    const int removed = *it;
    for (auto entry = rows.byId.begin(); entry != rows.byId.end(); ++entry) {
        if (*entry > removed)
            --*entry;
    }
    rows.byId.remove(id);
}
