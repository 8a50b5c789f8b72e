#include "departmentmodel.h"

DepartmentModel::DepartmentModel(QObject *parent) : EntityListModel(QStringLiteral("DEPARTMENT"), parent)
{
    setSelect(QStringLiteral("SELECT * FROM department WHERE deleted_at IS NULL ORDER BY id ASC;"));
    setCleanup(QStringLiteral("DELETE FROM department  WHERE deleted_at IS NOT NULL  AND id NOT IN (  SELECT department_id FROM menu WHERE department_id IS NOT NULL) "));
    using T = Department;
    setRoles(
        {
        {257, "idRole", [](const T &t) { return QVariant(t.id); }},
        {258, "nameRole", [](const T &t) { return QVariant(t.name); }},
        });
}

Department DepartmentModel::getById(int id) const
{
    return findFirst([id](const Department &d) { return d.id == id; });
}
