#pragma once

#include "entities/chzlog.h"
#include "models/entitylistmodel.h"

// The log of marking-code checks. It keeps no rows: it stores a check with
// insert() and cleans old rows out of the table.
class ChzLogModel : public EntityListModel<ChzLog>
{
    Q_OBJECT
public:
    using EntityModel::update;

    explicit ChzLogModel(QObject *parent = nullptr);

    // Nothing to load: a reset for the views, and a finished future.
    VoidFuture update(QString uuid) override;

public Q_SLOTS:
    // Stores the check; the future fails with the store's exception.
    VoidFuture insert(const ChzLog &log);
};
