#include "orderscreenappmigration.h"

#include "services/db/migrations/cumulativemigration/currentschema.h"
#include "services/db/migrations/migrationscript.h"

QString OrderScreenAppMigration::name() const
{
    return QStringLiteral("OrderScreenMigration");
}

bool OrderScreenAppMigration::up(const QSqlDatabase &db)
{
    // This step has always reported a failure only through its result: the
    // end line is written either way and there is no error line.
    MigrationScript script(db, VX_MIGRATION_SITE, name());
    script.logStep("up start");
    const bool created =
        script.query().exec(CurrentSchema::createStatement(QStringLiteral("order_screen_app")));
    script.logStep("up end");
    return created;
}

bool OrderScreenAppMigration::down(const QSqlDatabase &db)
{
    return MigrationScript(db, VX_MIGRATION_SITE, name())
        .down({
            QStringLiteral("DROP TABLE IF EXISTS order_screen_app"),
        });
}
