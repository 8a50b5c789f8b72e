#pragma once

#include "entities/discount.h"

#include <QFuture>
#include <QMap>

// Reads discounts: one by its id, or every live N+1 promotion.
class DiscountLogic
{
public:
    explicit DiscountLogic(int id) : m_id(id) {}

    // Soft-deleted discounts are found too; no row gives an invalid Discount.
    QFuture<Discount> discount() const;
    // The live N+1 promotions by id; the key is not read.
    QFuture<QMap<int, Discount>> discountsPromo() const;

private:
    int m_id = 0;
};
