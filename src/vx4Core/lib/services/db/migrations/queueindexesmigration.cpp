#include "queueindexesmigration.h"

#include "cumulativemigration/currentschema.h"
#include "services/db/migrations/migrationscript.h"

QString QueueIndexesMigration::name() const
{
    return QStringLiteral("QueueIndexesMigration");
}

// The same statements as a fresh database, so both end with the same indexes.
bool QueueIndexesMigration::up(const QSqlDatabase &db)
{
    QList<MigrationScript::Statement> statements;
    for (const CurrentSchema::Index &index : CurrentSchema::indexes())
        statements.append(MigrationScript::Statement(index.createSql));
    return MigrationScript(db, VX_MIGRATION_SITE, name()).up(statements);
}

bool QueueIndexesMigration::down(const QSqlDatabase &db)
{
    QStringList statements;
    for (const CurrentSchema::Index &index : CurrentSchema::indexes())
        statements.append(QStringLiteral("DROP INDEX IF EXISTS ") + index.name);
    return MigrationScript(db, VX_MIGRATION_SITE, name()).down(statements);
}
