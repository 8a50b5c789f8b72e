#include "discountmodel.h"

DiscountModel::DiscountModel(QObject *parent) : EntityListModel(QStringLiteral("DISCOUNT"), parent)
{
    setSelect(QStringLiteral("SELECT * FROM discount ORDER BY id ASC;"));
    setCleanup(QStringLiteral("DELETE FROM discount WHERE deleted_at IS NOT NULL AND id NOT IN (  SELECT discount_id FROM receipt WHERE discount_id IS NOT NULL  UNION  SELECT discount_id FROM receipt_item WHERE discount_id IS NOT NULL  UNION  SELECT discount_id FROM discount_step WHERE discount_id IS NOT NULL );"));
    using T = Discount;
    setRoles(
        {
        {257, "idRole", [](const T &t) { return QVariant(t.id); }},
        {258, "typeRole", [](const T &t) { return QVariant(t.type); }},
        {259, "nameRole", [](const T &t) { return QVariant(t.name); }},
        {260, "percentRole", [](const T &t) { return QVariant(t.percent); }},
        {261, "sumRole", [](const T &t) { return QVariant(t.sum); }},
        {262, "descriptionRole", [](const T &t) { return QVariant(t.description); }},
        {263, "entityRole", [](const T &t) { return QVariant(t.entity); }},
        {264, "entityIoTypeRole", [](const T &t) { return QVariant(t.entity_io_type); }},
        {265, "calcTypeRole", [](const T &t) { return QVariant(t.calc_type); }},
        {266, "forEntityRole", [](const T &t) { return QVariant(t.for_entity); }},
        {267, "isActive", [](const T &t) { return QVariant(t.is_active); }},
        {268, "isDefaultRole", [](const T &t) { return QVariant(t.is_default); }},
        {269, "isStepsRole", [](const T &t) { return QVariant(t.is_steps); }},
        {270, "createdAtRole", [](const T &t) { return QVariant(qint64(t.created_at)); }},
        {271, "updatedAtRole", [](const T &t) { return QVariant(qint64(t.updated_at)); }},
        {272, "deletedAtRole", [](const T &t) { return QVariant(qint64(t.deleted_at)); }},
        {273, "scheduleRole", [](const T &t) { return QVariant(t.schedule); }},
        });
}

Discount DiscountModel::getById(int id) const
{
    return findFirst([id](const Discount &d) { return d.id == id; });
}

int DiscountModel::indexOfId(int id) const
{
    return indexWhere([id](const Discount &d) { return d.id == id; });
}

void DiscountModel::append(const Discount &discount)
{
    changeRowsQuietly([&discount](EntityRows<Discount> &rows) { rows.list.append(discount); });
}

void DiscountModel::clear()
{
    changeRowsQuietly([](EntityRows<Discount> &rows) { rows.list.clear(); });
}
