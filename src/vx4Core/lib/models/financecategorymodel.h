#pragma once

#include "entities/financecategory.h"
#include "models/entitylistmodel.h"

// The finance categories not marked deleted, by ascending id.
class FinanceCategoryModel : public EntityListModel<FinanceCategory>
{
    Q_OBJECT
public:
    explicit FinanceCategoryModel(QObject *parent = nullptr);

    FinanceCategory getById(int id) const;
};
