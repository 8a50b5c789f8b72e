#pragma once

#include "entities/kkttask.h"
#include "models/entitylistmodel.h"

// The fiscal-register tasks, most recently updated first. The cleanup removes
// the old exchanges with the registers.
class KktTaskModel : public EntityListModel<KktTask>
{
    Q_OBJECT
public:
    explicit KktTaskModel(QObject *parent = nullptr);

    KktTask getByUuid(const QString &uuid) const;
};
