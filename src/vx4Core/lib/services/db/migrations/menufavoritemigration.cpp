#include "menufavoritemigration.h"

#include "services/db/migrations/migrationscript.h"

QString MenuFavoriteMigration::name() const
{
    return QStringLiteral("MenuFavoriteMigration");
}

bool MenuFavoriteMigration::up(const QSqlDatabase &db)
{
    return MigrationScript(db, VX_MIGRATION_SITE, name())
        .up({
            "ALTER TABLE menu ADD COLUMN is_favorite BOOLEAN;",
            "ALTER TABLE menu ADD COLUMN is_stopped BOOLEAN;",
            "ALTER TABLE menu ADD COLUMN stopped_comment BOOLEAN;",
        });
}

bool MenuFavoriteMigration::down(const QSqlDatabase &db)
{
    return MigrationScript(db, VX_MIGRATION_SITE, name())
        .down({
            QStringLiteral("ALTER TABLE menu DROP COLUMN is_favorite"),
            QStringLiteral("ALTER TABLE menu DROP COLUMN is_stopped"),
            QStringLiteral("ALTER TABLE menu DROP COLUMN stopped_comment"),
        });
}
