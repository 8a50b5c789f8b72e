#include "logic/taplogic.h"

#include "logic/logicsql.h"
#include "shared/asyncsqlquery.h"

namespace {
const QString TAP_KEY = QStringLiteral(":key");
}

QFuture<Tap> TapLogic::tap() const
{
    static const QString sql = QStringLiteral("SELECT * FROM tap WHERE id = :key");
    return AsyncSQLQuery::selectOne<Tap>(sql, {{TAP_KEY, LogicSql::text(m_id)}});
}

QFuture<Keg> TapLogic::keg() const
{
    // A free tap still gives a row, all keg columns NULL, read as an empty keg.
    static const QString sql = QStringLiteral(
        " SELECT k.*  FROM tap t  LEFT JOIN keg k ON k.tap_id = t.id AND k.deleted_at IS NULL"
        " WHERE t.id = :key");
    return AsyncSQLQuery::selectOne<Keg>(sql, {{TAP_KEY, LogicSql::text(m_id)}});
}
