#include "legalentitymodel.h"

LegalEntityModel::LegalEntityModel(QObject *parent) : EntityListModel(QStringLiteral("LEGALENTITY"), parent)
{
    setSelect(QStringLiteral("SELECT * FROM legal_entity WHERE deleted_at IS NULL ORDER BY id ASC;"));
    setCleanup(QStringLiteral(" DELETE FROM legal_entity  WHERE deleted_at IS NOT NULL AND uuid NOT IN ( SELECT legal_entity_uuid FROM receipt WHERE legal_entity_uuid IS NOT NULL )"));
    using T = LegalEntity;
    setRoles(
        {
        {257, "idRole", [](const T &t) { return QVariant(t.id); }},
        {258, "uuidRole", [](const T &t) { return QVariant(t.uuid); }},
        {259, "parentIdRole", [](const T &t) { return QVariant(t.parent_id); }},
        {261, "taxationRole", [](const T &t) { return QVariant(t.taxation); }},
        {262, "reverseNameRole", [](const T &t) { return QVariant(t.reverse_name); }},
        {263, "nameRole", [](const T &t) { return QVariant(t.name); }},
        {264, "innRole", [](const T &t) { return QVariant(t.inn); }},
        {265, "kppRole", [](const T &t) { return QVariant(t.kpp); }},
        {266, "legalAdressRole", [](const T &t) { return QVariant(t.legal_address); }},
        {267, "postAdressRole", [](const T &t) { return QVariant(t.post_address); }},
        {268, "createdAtRole", [](const T &t) { return QVariant(qint64(t.created_at)); }},
        {269, "updatedAtRole", [](const T &t) { return QVariant(qint64(t.updated_at)); }},
        {270, "deletedAtRole", [](const T &t) { return QVariant(qint64(t.deleted_at)); }},
        });
}

LegalEntity LegalEntityModel::getByUuid(const QString &uuid) const
{
    return findFirst([&uuid](const LegalEntity &e) { return e.uuid == uuid; });
}

LegalEntity LegalEntityModel::getById(int id) const
{
    return findFirst([id](const LegalEntity &e) { return e.id == id; });
}
