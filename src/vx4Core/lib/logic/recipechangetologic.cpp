#include "logic/recipechangetologic.h"

#include "shared/asyncsqlquery.h"

QFuture<RecipeChangeTo> RecipeChangeToLogic::recipeChangeTo() const
{
    static const QString sql = QStringLiteral("SELECT * FROM recipe_change_to WHERE id = :id");
    return AsyncSQLQuery::selectOne<RecipeChangeTo>(sql, {{QStringLiteral(":id"), m_id}});
}
