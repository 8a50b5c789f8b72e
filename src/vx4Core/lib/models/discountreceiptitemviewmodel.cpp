#include "discountreceiptitemviewmodel.h"

DiscountReceiptItemViewModel::DiscountReceiptItemViewModel(QObject *parent)
    : DiscountViewModel(QStringLiteral("receipt_item"), QByteArrayLiteral("description"), parent)
{
}
