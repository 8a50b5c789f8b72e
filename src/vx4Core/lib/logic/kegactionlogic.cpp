#include "logic/kegactionlogic.h"

#include "logic/logicsql.h"
#include "shared/asyncsqlquery.h"

QFuture<KegAction> KegActionLogic::kegAction() const
{
    static const QString sql = QStringLiteral("SELECT ka.* FROM keg_action ka WHERE ka.uuid = :uuid");
    return AsyncSQLQuery::selectOne<KegAction>(sql, {{QStringLiteral(":uuid"), LogicSql::text(m_uuid)}});
}
