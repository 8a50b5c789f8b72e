#pragma once

#include "entities/warehousewriteoffreason.h"
#include "models/entitylistmodel.h"

// The write-off reasons not marked deleted, by ascending id.
class WarehouseWriteoffReasonModel : public EntityListModel<WarehouseWriteoffReason>
{
    Q_OBJECT
public:
    explicit WarehouseWriteoffReasonModel(QObject *parent = nullptr);

    WarehouseWriteoffReason getByUuid(const QString &uuid) const;
};
