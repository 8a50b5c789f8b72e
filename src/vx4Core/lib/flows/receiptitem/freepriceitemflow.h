#pragma once

#include "flows/receiptitem/ichangereceiptitem.h"

#include <QJsonArray>

// Puts a typed-in menu price on receipt items of the current order, all of
// them or none: refused at 0 for a free-price menu item and below any chosen
// item's minimum price.
class FreePriceItemFlow : public IChangeReceiptItem
{
public:
    FreePriceItemFlow(AppEnv *env, const AppServices &services, QJsonObject args);

    QFuture<QList<QJSValue>> run() override;

private:
    QString m_uuid;
    int m_value;
    QJsonArray m_uuids;
};
