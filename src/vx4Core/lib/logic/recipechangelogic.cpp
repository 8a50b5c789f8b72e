#include "logic/recipechangelogic.h"

#include "logic/logicsql.h"
#include "shared/asyncsqlquery.h"

QFuture<RecipeChange> RecipeChangeLogic::recipeChange() const
{
    static const QString sql = QStringLiteral("SELECT * FROM recipe_change WHERE uuid = :uuid");
    return AsyncSQLQuery::selectOne<RecipeChange>(sql, {{QStringLiteral(":uuid"), LogicSql::text(m_uuid)}});
}

QFuture<RecipeChange> RecipeChangeLogic::byId(int id) const
{
    static const QString sql = QStringLiteral("SELECT * FROM recipe_change WHERE id = :id");
    return AsyncSQLQuery::selectOne<RecipeChange>(sql, {{QStringLiteral(":id"), id}});
}

QFuture<QList<int>> RecipeChangeLogic::listChangeId() const
{
    static const QString sql = QStringLiteral("SELECT id FROM recipe_change WHERE type = 'change'");
    return AsyncSQLQuery::read<QList<int>>(sql, {}, [](QSqlQuery &query) {
        QList<int> ids;
        while (AsyncSQLQuery::nextRow(query))
            ids.append(query.value(QStringLiteral("id")).toInt());
        return ids;
    });
}
