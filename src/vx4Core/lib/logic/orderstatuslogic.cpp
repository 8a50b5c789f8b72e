#include "logic/orderstatuslogic.h"

#include "constants/orderconstants.h"
#include "logic/logicsql.h"
#include "shared/asyncsqlquery.h"

QFuture<QString> OrderStatusLogic::firstActive() const
{
    static const QString sql =
        QStringLiteral("SELECT name FROM 'order_status' WHERE is_active = 1 ORDER BY id ASC LIMIT 1");
    return AsyncSQLQuery::read<QString>(sql, {}, [](QSqlQuery &query) {
        return AsyncSQLQuery::nextRow(query) ? query.value(QStringLiteral("name")).toString() : OrderDefault::CREATED;
    });
}

QFuture<OrderStatus> OrderStatusLogic::orderStatus() const
{
    static const QString sql = QStringLiteral("SELECT * from `order_status` WHERE name = :key");
    return AsyncSQLQuery::selectOne<OrderStatus>(sql, {{QStringLiteral(":key"), LogicSql::text(m_name)}});
}
