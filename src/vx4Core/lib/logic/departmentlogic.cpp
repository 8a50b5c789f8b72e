#include "logic/departmentlogic.h"

#include "shared/asyncsqlquery.h"

QFuture<QList<Department>> DepartmentLogic::departments() const
{
    static const QString sql =
        QStringLiteral("SELECT * FROM department d WHERE d.deleted_at IS NULL");
    return AsyncSQLQuery::select<Department>(sql);
}
