#pragma once

#include "entities/paymenttype.h"
#include "models/entitylistmodel.h"

// The active payment types not marked deleted, oldest first.
class PaymentTypeModel : public EntityListModel<PaymentType>
{
    Q_OBJECT
public:
    explicit PaymentTypeModel(QObject *parent = nullptr);

    QList<PaymentType> getAll() const;
};
