#include "logic/maxlogslogic.h"

#include "shared/asyncsqlquery.h"

QFuture<QList<MaxLog>> MaxLogsLogic::orderMaxLogs(const QString &orderUuid) const
{
    static const QString sql = QStringLiteral(
        "SELECT * FROM max_logs WHERE order_uuid = :order_uuid AND is_adult = true");
    return AsyncSQLQuery::select<MaxLog>(sql, {{QStringLiteral(":order_uuid"), orderUuid}});
}
