#include "logic/nplusonetoclientlogic.h"

#include "logic/logicsql.h"
#include "shared/asyncsqlquery.h"

QFuture<NPlusOneToClient> NPlusOneToClientLogic::byDiscountAndClient(int discountId,
                                                                     const QString &clientUuid) const
{
    static const QString sql = QStringLiteral(
        "SELECT npotc.* FROM n_plus_one_to_client npotc "
        "LEFT JOIN discount d ON d.uuid = npotc.discount_uuid "
        "WHERE d.id = :discount_id AND npotc.client_uuid = :client_uuid "
        "AND npotc.deleted_at IS NULL");
    return AsyncSQLQuery::selectOne<NPlusOneToClient>(
        sql, {{QStringLiteral(":discount_id"), discountId},
              {QStringLiteral(":client_uuid"), LogicSql::text(clientUuid)}});
}

QFuture<QList<NPlusOneToClient>> NPlusOneToClientLogic::listByClient(const QString &clientUuid) const
{
    static const QString sql = QStringLiteral(
        "SELECT * FROM n_plus_one_to_client WHERE client_uuid = :client_uuid "
        "AND deleted_at IS NULL");
    return AsyncSQLQuery::select<NPlusOneToClient>(
        sql, {{QStringLiteral(":client_uuid"), LogicSql::text(clientUuid)}});
}

QFuture<QMap<int, double>> NPlusOneToClientLogic::nPlusOneToClientByClient(
    const QString &clientUuid) const
{
    static const QString sql = QStringLiteral(
        "SELECT d.id, remain_quantity FROM n_plus_one_to_client npotc "
        "LEFT JOIN discount d ON d.uuid = npotc.discount_uuid "
        "WHERE npotc.client_uuid = :client_uuid AND npotc.deleted_at IS NULL");
    return AsyncSQLQuery::read<QMap<int, double>>(
        sql, {{QStringLiteral(":client_uuid"), LogicSql::text(clientUuid)}}, [](QSqlQuery &query) {
            QMap<int, double> remaining;
            while (AsyncSQLQuery::nextRow(query)) {
                remaining.insert(query.value(QStringLiteral("id")).toInt(),
                                 query.value(QStringLiteral("remain_quantity")).toDouble());
            }
            return remaining;
        });
}
