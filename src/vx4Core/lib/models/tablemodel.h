#pragma once

#include "entities/table.h"
#include "models/entitylistmodel.h"

// The restaurant tables not marked deleted.
class TableModel : public EntityListModel<Table>
{
    Q_OBJECT
public:
    explicit TableModel(QObject *parent = nullptr);

    Table getByUuid(const QString &uuid) const;
};
