#pragma once

#include "entities/kktpaymentobject.h"
#include "models/entitylistmodel.h"

// The fiscal payment objects, one per id, by ascending id. Roles are reached by
// number only.
class KktPaymentObjectModel : public EntityListModel<KktPaymentObject>
{
    Q_OBJECT
public:
    explicit KktPaymentObjectModel(QObject *parent = nullptr);

    KktPaymentObject getById(int id) const;
};
