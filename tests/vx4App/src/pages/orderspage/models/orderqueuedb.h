#pragma once

#include "entities/shift.h"
#include "pointdbfixture.h"

#include <QString>

// A migrated point.db with one general shift and orders that test every rule
// of the queue query:
//   B  paid, created 100, "packaged", one in-work item, ready    -> listed first
//   A  paid, created 300, "cooking", two in-work items, one ready -> listed
//   D  unpaid, created 400, number "x12", one in-work item       -> only with unpaid shown
//   C  paid, no item in work                                      -> left out
//   E  paid, another shift                                        -> left out
//   F  paid, its in-work item on a deleted receipt                -> left out
//   G  deleted order                                              -> left out
//   K  paid, created 500, "given", one in-work item              -> listed
class OrderQueueDb : public PointDbFixture
{
public:
    static inline const QString kShift = QStringLiteral("shift-1");
    static inline const QString kOtherShift = QStringLiteral("shift-0");

    OrderQueueDb();

    // The current general shift as the environment holds it.
    static Shift currentShift();

    // Adds an order of `shift` with one in-work item.
    bool addOrder(const QString &uuid, const QString &shift, qint64 createdAt,
                  const QString &status = QStringLiteral("cooking"), bool paid = true);
    bool setStatus(const QString &uuid, const QString &status);
};
