#pragma once

#include "flows/discount/idiscountflow.h"

#include <QJsonArray>

// Puts a typed-in percent or sum on chosen receipt items as an item
// discount, then spreads the order's receipt discount again.
class FreeDiscountItemFlow : public IDiscountFlow
{
public:
    FreeDiscountItemFlow(AppEnv *env, const AppServices &services, QJsonObject args);

    QFuture<QList<QJSValue>> run() override;

private:
    QString m_type;
    int m_value;
    QJsonArray m_uuids;
};
