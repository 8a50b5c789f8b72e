#pragma once

#include "entities/hall.h"
#include "models/entitylistmodel.h"

// The halls not marked deleted, by ascending id.
class HallModel : public EntityListModel<Hall>
{
    Q_OBJECT
public:
    explicit HallModel(QObject *parent = nullptr);

    Hall getByUuid(const QString &uuid) const;
};
