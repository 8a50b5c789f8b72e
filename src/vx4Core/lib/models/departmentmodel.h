#pragma once

#include "entities/department.h"
#include "models/entitylistmodel.h"

// The departments not marked deleted, by ascending id.
class DepartmentModel : public EntityListModel<Department>
{
    Q_OBJECT
public:
    explicit DepartmentModel(QObject *parent = nullptr);

    Department getById(int id) const;
};
