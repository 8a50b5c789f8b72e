#include "nomenclaturemodel.h"

NomenclatureModel::NomenclatureModel(QObject *parent) : EntityListModel(QStringLiteral("NOMENCLATURE"), parent)
{
    setSelect(QStringLiteral("SELECT * FROM nomenclature ORDER BY id ASC;"));
    setCleanup(QStringLiteral(" DELETE FROM nomenclature WHERE deleted_at IS NOT NULL"));
    using T = Nomenclature;
    setRoles(
        {
        {257, "idRole", [](const T &t) { return QVariant(t.id); }},
        {258, "uuidRole", [](const T &t) { return QVariant(t.uuid); }},
        {259, "nameRole", [](const T &t) { return QVariant(t.name); }},
        {260, "categoryIdRole", [](const T &t) { return QVariant(t.category_id); }},
        {261, "typeRole", [](const T &t) { return QVariant(t.type); }},
        {262, "descriptionRole", [](const T &t) { return QVariant(t.description); }},
        {263, "createdAtRole", [](const T &t) { return QVariant(qint64(t.created_at)); }},
        {264, "deleteAtRole", [](const T &t) { return QVariant(qint64(t.deleted_at)); }},
        });
}
