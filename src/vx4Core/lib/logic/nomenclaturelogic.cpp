#include "logic/nomenclaturelogic.h"

#include "shared/asyncsqlquery.h"

QFuture<Nomenclature> NomenclatureLogic::nomenclature() const
{
    static const QString sql = QStringLiteral("SELECT n.* FROM nomenclature n WHERE n.id = :id");
    return AsyncSQLQuery::selectOne<Nomenclature>(sql, {{QStringLiteral(":id"), m_id}});
}

QFuture<int> NomenclatureLogic::recipeCount() const
{
    static const QString sql = QStringLiteral(
        "SELECT COUNT(*) AS count FROM recipe r WHERE r.nomenclature_id = :id");
    return AsyncSQLQuery::read<int>(sql, {{QStringLiteral(":id"), m_id}}, [](QSqlQuery &query) {
        return AsyncSQLQuery::nextRow(query) ? query.value(QStringLiteral("count")).toInt() : 0;
    });
}
