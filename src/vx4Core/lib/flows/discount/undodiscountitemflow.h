#pragma once

#include "flows/discount/idiscountflow.h"

#include <QJsonArray>

// Takes the item discount off chosen receipt items, keeping their receipt
// share, then spreads the order's receipt discount again.
class UndoDiscountItemFlow : public IDiscountFlow
{
public:
    UndoDiscountItemFlow(AppEnv *env, const AppServices &services, QJsonObject args);

    QFuture<QList<QJSValue>> run() override;

private:
    QJsonArray m_uuids;
};
