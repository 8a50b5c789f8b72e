#include "financecategorymodel.h"

FinanceCategoryModel::FinanceCategoryModel(QObject *parent) : EntityListModel(QStringLiteral("FINANCECATEGORY"), parent)
{
    setSelect(QStringLiteral("SELECT * FROM finance_category WHERE deleted_at IS NULL ORDER BY id ASC;"));
    setCleanup(QStringLiteral(" DELETE FROM finance_category WHERE deleted_at IS NOT NULL AND id NOT IN ( SELECT finance_category_id FROM shift_transaction WHERE finance_category_id IS NOT NULL);"));
    using T = FinanceCategory;
    setRoles(
        {
        {257, "idRole", [](const T &t) { return QVariant(t.id); }},
        {258, "parentIdRole", [](const T &t) { return QVariant(t.parent_id); }},
        {259, "nameRole", [](const T &t) { return QVariant(t.name); }},
        {260, "isActiveRole", [](const T &t) { return QVariant(t.is_active); }},
        {261, "allowReplenishmentRole", [](const T &t) { return QVariant(t.allow_replenishment); }},
        {262, "allowExpenseRole", [](const T &t) { return QVariant(t.allow_expense); }},
        {263, "allowTransferRole", [](const T &t) { return QVariant(t.allow_transfer); }},
        });
}

FinanceCategory FinanceCategoryModel::getById(int id) const
{
    return findFirst([id](const FinanceCategory &c) { return c.id == id; });
}
