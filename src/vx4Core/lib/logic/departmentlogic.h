#pragma once

#include "entities/department.h"

#include <QFuture>
#include <QList>

// Reads the departments. The key is stored and read by no method.
class DepartmentLogic
{
public:
    explicit DepartmentLogic(int id) : m_id(id) {}

    // Every live department, in the database's order.
    QFuture<QList<Department>> departments() const;

private:
    int m_id = 0;
};
