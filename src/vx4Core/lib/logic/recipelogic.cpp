#include "logic/recipelogic.h"

#include "shared/asyncsqlquery.h"

QFuture<Recipe> RecipeLogic::recipe() const
{
    static const QString sql = QStringLiteral("SELECT r.* FROM recipe r WHERE r.id = :id");
    return AsyncSQLQuery::selectOne<Recipe>(sql, {{QStringLiteral(":id"), m_id}});
}
