#pragma once

#include "models/discountviewmodel.h"

// The discounts that can be chosen now for one receipt item.
class DiscountReceiptItemViewModel : public DiscountViewModel
{
    Q_OBJECT
public:
    explicit DiscountReceiptItemViewModel(QObject *parent = nullptr);
};
