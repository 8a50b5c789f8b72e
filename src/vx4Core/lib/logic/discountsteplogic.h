#pragma once

#include "entities/discountstep.h"

#include <QFuture>

// Reads the steps of stepped client discounts.
class DiscountStepLogic
{
public:
    explicit DiscountStepLogic(int id) : m_id(id) {}

    // The step with the key as id, soft-deleted or not.
    QFuture<DiscountStep> discountStep() const;
    // The step of `discountId` with the greatest up_amount strictly below
    // `amount`; an invalid step when none qualifies. The key is not read.
    QFuture<DiscountStep> discountStepByAmount(int discountId, int amount) const;

private:
    int m_id = 0;
};
