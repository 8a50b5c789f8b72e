#include "paymenttypemodel.h"

PaymentTypeModel::PaymentTypeModel(QObject *parent) : EntityListModel(QStringLiteral("PAYMENTTYPE"), parent)
{
    setSelect(QStringLiteral("SELECT * FROM payment_type WHERE is_active = 1 AND deleted_at IS NULL ORDER BY created_at;"));
    setCleanup(QStringLiteral(" DELETE FROM payment_type  WHERE deleted_at IS NOT NULL AND id NOT IN ( SELECT payment_type_id FROM receipt_payment WHERE payment_type_id IS NOT NULL )"));
    using T = PaymentType;
    setRoles(
        {
        {257, "idRole", [](const T &t) { return QVariant(t.id); }},
        {258, "typeRole", [](const T &t) { return QVariant(t.type); }},
        {259, "nameRole", [](const T &t) { return QVariant(t.name); }},
        {260, "isFiscalRole", [](const T &t) { return QVariant(t.is_fiscal); }},
        {261, "iconRole", [](const T &t) { return QVariant(t.icon); }},
        {262, "imageRole", [](const T &t) { return QVariant(t.image); }},
        });
}

QList<PaymentType> PaymentTypeModel::getAll() const
{
    return allRows();
}
