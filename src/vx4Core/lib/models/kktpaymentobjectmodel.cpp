#include "kktpaymentobjectmodel.h"

#include <QMap>
KktPaymentObjectModel::KktPaymentObjectModel(QObject *parent) : EntityListModel(QStringLiteral("KKTPAYMENTOBJECT"), parent)
{
    setSelect(QStringLiteral("SELECT * FROM kkt_payment_object;"));
    // One row per id, in id order; of rows sharing an id the later one wins.
    setPrepare([](QList<KktPaymentObject> &rows) {
        QMap<int, KktPaymentObject> byId;
        for (const KktPaymentObject &row : rows)
            byId.insert(row.id, row);
        rows = byId.values();
    });
    setIdIndex([](const KktPaymentObject &o) { return o.id; });
    using T = KktPaymentObject;
    setRoles(
        {
        {257, {}, [](const T &t) { return QVariant(t.id); }},
        {258, {}, [](const T &t) { return QVariant(t.system_code); }},
        {259, {}, [](const T &t) { return QVariant(t.system_name); }},
        {260, {}, [](const T &t) { return QVariant(t.name); }},
        {261, {}, [](const T &t) { return QVariant(qint64(t.created_at)); }},
        {262, {}, [](const T &t) { return QVariant(qint64(t.updated_at)); }},
        }, false);
}

KktPaymentObject KktPaymentObjectModel::getById(int id) const
{
    return byIdIndex(id);
}
