#include "logic/keglogic.h"

#include "logic/logicsql.h"
#include "shared/asyncsqlquery.h"

QFuture<Keg> KegLogic::keg() const
{
    static const QString sql = QStringLiteral(" SELECT k.*  FROM keg k  WHERE k.uuid = :key");
    return AsyncSQLQuery::selectOne<Keg>(sql, {{QStringLiteral(":key"), LogicSql::text(m_uuid)}});
}
