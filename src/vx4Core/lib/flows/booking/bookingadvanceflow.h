#pragma once

#include "flows/ichangeorder.h"

// Prepares a booking's order for a payment in advance: discards the order's
// unpaid content outside any shift and, for an advance, adds one empty
// "advance" receipt of the chosen legal entity; the order becomes current.
class BookingAdvanceFlow : public IChangeOrder
{
public:
    BookingAdvanceFlow(AppEnv *env, AppServices services, QJsonObject args);
    QFuture<QList<QJSValue>> run() override;

private:
    QString m_orderUuid;
    QString m_bookingUuid; // used only without an order uuid
    QString m_legalEntityUuid;
    bool m_isAdvance;
};
