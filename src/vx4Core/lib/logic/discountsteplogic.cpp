#include "logic/discountsteplogic.h"

#include "shared/asyncsqlquery.h"

QFuture<DiscountStep> DiscountStepLogic::discountStep() const
{
    static const QString sql = QStringLiteral("SELECT * FROM discount_step WHERE id = :id");
    return AsyncSQLQuery::selectOne<DiscountStep>(sql, {{QStringLiteral(":id"), m_id}});
}

QFuture<DiscountStep> DiscountStepLogic::discountStepByAmount(int discountId, int amount) const
{
    static const QString sql = QStringLiteral(
        "SELECT * FROM discount_step WHERE discount_id = :discount_id AND up_amount < :amount "
        "ORDER BY up_amount DESC LIMIT 1");
    return AsyncSQLQuery::selectOne<DiscountStep>(
        sql, {{QStringLiteral(":discount_id"), discountId}, {QStringLiteral(":amount"), amount}});
}
