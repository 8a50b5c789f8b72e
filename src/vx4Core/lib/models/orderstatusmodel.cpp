#include "orderstatusmodel.h"

OrderStatusModel::OrderStatusModel(QObject *parent) : EntityListModel(QStringLiteral("ORDERSTATUS"), parent)
{
    setSelect(QStringLiteral("SELECT * FROM order_status WHERE is_active = 1  ORDER BY id ASC;"));
    using T = OrderStatus;
    setRoles(
        {
        {257, "nameRole", [](const T &t) { return QVariant(t.name); }},
        {258, "textRole", [](const T &t) { return QVariant(t.title); }},
        {259, "colorRole", [](const T &t) { return QVariant(t.color); }},
        {260, "activeRole", [](const T &t) { return QVariant(t.is_active); }},
        });
}

OrderStatus OrderStatusModel::getByName(const QString &name) const
{
    return findFirst([&name](const OrderStatus &s) { return s.name == name; });
}

QString OrderStatusModel::firstActive() const
{
    return findFirst([](const OrderStatus &s) { return s.is_active; }).name;
}

int OrderStatusModel::indexOfName(const QString &name) const
{
    return indexWhere([&name](const OrderStatus &s) { return s.name == name; });
}
