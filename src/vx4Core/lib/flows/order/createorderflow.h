#pragma once

#include "flows/ichangeorder.h"

// Opens a new, empty order in the current general shift and makes it the
// terminal's current order.
class CreateOrderFlow : public IChangeOrder
{
public:
    CreateOrderFlow(AppEnv *env, const AppServices &services, QJsonObject args);

    // [] on success, [message, description] when refused or failed.
    QFuture<QList<QJSValue>> run() override;

private:
    QString m_sourceType; // "source_type"; the table uuid is read in the body
    QString m_source;     // "source"
};
