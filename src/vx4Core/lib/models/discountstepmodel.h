#pragma once

#include "entities/discountstep.h"
#include "models/entitylistmodel.h"

// Every step of the stepped discounts, deleted ones included, by ascending id.
class DiscountStepModel : public EntityListModel<DiscountStep>
{
    Q_OBJECT
public:
    explicit DiscountStepModel(QObject *parent = nullptr);

    DiscountStep getById(int id) const;
    QList<DiscountStep> getByDiscountId(int discountId) const;
    int indexOfId(int id) const;
};
