#include "discountstepmodel.h"

DiscountStepModel::DiscountStepModel(QObject *parent) : EntityListModel(QStringLiteral("DISCOUNTSTEP"), parent)
{
    setSelect(QStringLiteral("SELECT * FROM discount_step ORDER BY id ASC;"));
    setCleanup(QStringLiteral("DELETE FROM discount_step WHERE deleted_at IS NOT NULL"));
    using T = DiscountStep;
    setRoles(
        {
        {257, "idRole", [](const T &t) { return QVariant(t.id); }},
        {258, "discountIdRole", [](const T &t) { return QVariant(t.discount_id); }},
        {259, "stepRole", [](const T &t) { return QVariant(t.step); }},
        {260, "percentRole", [](const T &t) { return QVariant(t.percent); }},
        {261, "upAmountRole", [](const T &t) { return QVariant(t.up_amount); }},
        {262, "createdAtRole", [](const T &t) { return QVariant(qint64(t.created_at)); }},
        {263, "updatedAtRole", [](const T &t) { return QVariant(qint64(t.updated_at)); }},
        });
}

DiscountStep DiscountStepModel::getById(int id) const
{
    return findFirst([id](const DiscountStep &s) { return s.id == id; });
}

QList<DiscountStep> DiscountStepModel::getByDiscountId(int discountId) const
{
    return filtered([discountId](const DiscountStep &s) { return s.discount_id == discountId; });
}

int DiscountStepModel::indexOfId(int id) const
{
    return indexWhere([id](const DiscountStep &s) { return s.id == id; });
}
