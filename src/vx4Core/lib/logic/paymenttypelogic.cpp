#include "logic/paymenttypelogic.h"

#include "logic/logicsql.h"
#include "shared/asyncsqlquery.h"

namespace {
const QString &activeTypesSql()
{
    static const QString sql = QStringLiteral(
        "SELECT pt.* FROM payment_type pt WHERE pt.is_active = 1 AND pt.deleted_at IS NULL");
    return sql;
}
}

QFuture<QMap<int, PaymentType>> PaymentTypeLogic::paymentTypes() const
{
    return AsyncSQLQuery::read<QMap<int, PaymentType>>(activeTypesSql(), {}, [](QSqlQuery &query) {
        QMap<int, PaymentType> byId;
        while (AsyncSQLQuery::nextRow(query)) {
            PaymentType type;
            type.fromQuery(query);
            byId.insert(type.id, type);
        }
        return byId;
    });
}

QFuture<QList<PaymentType>> PaymentTypeLogic::types() const
{
    return AsyncSQLQuery::select<PaymentType>(activeTypesSql());
}

QFuture<QList<int>> PaymentTypeLogic::paymentTypesId(QString type) const
{
    static const QString sql = QStringLiteral(
        "SELECT id FROM payment_type pt WHERE pt.type = :type AND pt.deleted_at IS NULL");
    return AsyncSQLQuery::read<QList<int>>(
        sql, {{QStringLiteral(":type"), LogicSql::text(type)}}, [](QSqlQuery &query) {
            QList<int> ids;
            while (AsyncSQLQuery::nextRow(query))
                ids.append(query.value(QStringLiteral("id")).toInt());
            return ids;
        });
}
