#include "discountreceiptviewmodel.h"

DiscountReceiptViewModel::DiscountReceiptViewModel(QObject *parent)
    : DiscountViewModel(QStringLiteral("receipt"), QByteArrayLiteral("descriptionRole"), parent)
{
}
