#pragma once

#include "models/discountviewmodel.h"

// The discounts that can be chosen now for a whole receipt.
class DiscountReceiptViewModel : public DiscountViewModel
{
    Q_OBJECT
public:
    explicit DiscountReceiptViewModel(QObject *parent = nullptr);
};
