#include "logic/discountlogic.h"

#include "constants/goodsconstants.h"
#include "shared/asyncsqlquery.h"

QFuture<Discount> DiscountLogic::discount() const
{
    static const QString sql = QStringLiteral("SELECT * FROM discount WHERE id = :id");
    return AsyncSQLQuery::selectOne<Discount>(sql, {{QStringLiteral(":id"), m_id}});
}

QFuture<QMap<int, Discount>> DiscountLogic::discountsPromo() const
{
    static const QString sql = QStringLiteral(
        "SELECT * FROM discount WHERE type = :type AND deleted_at IS NULL");
    return AsyncSQLQuery::read<QMap<int, Discount>>(
        sql, {{QStringLiteral(":type"), DiscountType::N_PLUS_ONE}}, [](QSqlQuery &query) {
            QMap<int, Discount> byId;
            while (AsyncSQLQuery::nextRow(query)) {
                Discount discount;
                discount.fromQuery(query);
                byId.insert(discount.id, discount); // rows without an id share key 0
            }
            return byId;
        });
}
