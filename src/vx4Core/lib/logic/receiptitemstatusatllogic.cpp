#include "logic/receiptitemstatusatllogic.h"

#include "logic/logicsql.h"
#include "shared/asyncsqlquery.h"

QFuture<ReceiptItemStatusAt> ReceiptItemStatusAtlLogic::itemStatusAt() const
{
    static const QString sql =
        QStringLiteral("SELECT * FROM receipt_item_status_at WHERE uuid = :uuid");
    return AsyncSQLQuery::selectOne<ReceiptItemStatusAt>(
        sql, {{QStringLiteral(":uuid"), LogicSql::text(m_uuid)}});
}
