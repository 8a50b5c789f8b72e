#pragma once

#include "entities/discount.h"
#include "models/entitylistmodel.h"

// Every discount, deleted ones included, by ascending id. The discount proxies
// read it by role number.
class DiscountModel : public EntityListModel<Discount>
{
    Q_OBJECT
public:
    explicit DiscountModel(QObject *parent = nullptr);

    Discount getById(int id) const;
    int indexOfId(int id) const;
    // Change the rows without notifying views; the caller brackets them with
    // a reset. GUI thread only.
    void append(const Discount &discount);
    void clear();

    // Role numbers the proxies read.
    enum Roles { TypeRole = 258, ForEntityRole = 266, DeletedAtRole = 272, ScheduleRole = 273 };
};
