#include "logic/clientlogic.h"

#include "logic/logicsql.h"
#include "shared/asyncsqlquery.h"

namespace {
const QString CLIENT_KEY = QStringLiteral(":key");
}

QFuture<Client> ClientLogic::client() const
{
    static const QString sql = QStringLiteral("SELECT * from `client` WHERE uuid = :key");
    return AsyncSQLQuery::selectOne<Client>(sql, {{CLIENT_KEY, LogicSql::text(m_uuid)}});
}

QFuture<Client> ClientLogic::clientByNumber(const QString &number) const
{
    static const QString sql = QStringLiteral(
        "SELECT * from `client` WHERE (card_number = :card_number OR phone_number = :phone_number )"
        " AND is_active = 1 AND deleted_at IS NULL LIMIT 1");
    const QString value = LogicSql::text(number);
    return AsyncSQLQuery::selectOne<Client>(
        sql, {{QStringLiteral(":card_number"), value}, {QStringLiteral(":phone_number"), value}});
}

QFuture<QList<Client>> ClientLogic::clients() const
{
    static const QString sql = QStringLiteral("SELECT * from `client` c WHERE c.deleted_at IS NULL");
    return AsyncSQLQuery::select<Client>(sql);
}

QFuture<Discount> ClientLogic::discount() const
{
    static const QString sql = QStringLiteral(
        " SELECT d.* FROM `client` c  JOIN `discount` d ON d.id = c.discount_id  WHERE c.uuid = :key");
    return AsyncSQLQuery::selectOne<Discount>(sql, {{CLIENT_KEY, LogicSql::text(m_uuid)}});
}
