#pragma once

#include "flows/iflow.h"

// Base of the flows that create orders or take an order's content away.
// Both operations run synchronously in the flow's body, on its connection and
// inside its transaction, and throw the failing statement's DBException.
class IChangeOrder : public IFlow
{
public:
    using IFlow::IFlow;

    // The number for a new order under `policy` (a `type_numbering_orders`
    // value): one more than the latest numbered order (by creation time) of
    // the shift `shiftUuid` for the shift policies or of the whole point
    // otherwise, deleted orders counted only by the "_with_deleted" policies;
    // after 100 the loop policies start again at 1. An unknown policy numbers
    // like "point_without_deleted".
    static QString nextOrderNumber(const QString &policy, const QString &shiftUuid);

protected:
    // The number for a new order under the point's numbering policy, counted
    // in the environment's current general shift for the shift policies.
    QString nextOrderNumber() const;

    // Soft-deletes the live items and the receipts of the order's live,
    // unpaid receipts that belong to no shift, stamping deleted_at and
    // updated_at with now; items first, each table's rows followed by their
    // journal rows ("receipt_item", then "receipt"). A failed write fails the
    // flow; the tables written are marked on `frame`.
    void markOrderContentDeleted(FlowFrame &frame, const QString &orderUuid) const;
};
