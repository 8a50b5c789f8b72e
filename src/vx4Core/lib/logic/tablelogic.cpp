#include "logic/tablelogic.h"

#include "logic/logicsql.h"
#include "shared/asyncsqlquery.h"

QFuture<Table> TableLogic::tableLogic() const
{
    static const QString sql = QStringLiteral("SELECT t.* FROM `table` t WHERE t.uuid = :uuid");
    return AsyncSQLQuery::selectOne<Table>(sql, {{QStringLiteral(":uuid"), LogicSql::text(m_uuid)}});
}
