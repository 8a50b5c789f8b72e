#pragma once

#include "flows/iflow.h"

#include <optional>

class Order;

// Changes an order's header (status, table, creator, comment, client) and,
// when a client with a simple discount is attached, spreads that discount
// over the order's receipts. The order then becomes the current order.
class ChangeParametersOrderFlow : public IFlow
{
public:
    ChangeParametersOrderFlow(AppEnv *env, const AppServices &services, QJsonObject args);

    // [] on success, [message, description] when failed.
    QFuture<QList<QJSValue>> run() override;

private:
    // Applies `percent` (hundredths of a percent) to the order's "full"
    // receipts and recalculates their items; `order` becomes the
    // recalculated order.
    void applyClientDiscount(FlowFrame &frame, int percent, Order &order) const;
    // The client's simple discount in hundredths of a percent, stepped by
    // what the client has spent, 0 included; none when the client or such a
    // discount is missing.
    std::optional<int> clientPercent(const QString &clientUuid) const;

    QString m_orderStatus;
    QString m_comment;
    int m_userId = 0;
    bool m_unpinClient = false;
    bool m_clearComment = false;
};
