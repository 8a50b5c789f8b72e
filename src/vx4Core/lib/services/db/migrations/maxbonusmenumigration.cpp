#include "maxbonusmenumigration.h"

#include "services/db/migrations/migrationscript.h"

QString MaxBonusMenuMigration::name() const
{
    return QStringLiteral("MaxBonusMenuMigration");
}

bool MaxBonusMenuMigration::up(const QSqlDatabase &db)
{
    return MigrationScript(db, VX_MIGRATION_SITE, name())
        .up({
            "ALTER TABLE menu ADD COLUMN background_color TEXT;",
            "ALTER TABLE menu ADD COLUMN max_discount_percent REAL;",
            "ALTER TABLE menu ADD COLUMN max_expense_bonus_percent REAL;",
            "ALTER TABLE menu ADD COLUMN max_replenishment_bonus_percent REAL;",
        });
}

bool MaxBonusMenuMigration::down(const QSqlDatabase &db)
{
    return MigrationScript(db, VX_MIGRATION_SITE, name())
        .down({
            QStringLiteral("ALTER TABLE menu DROP COLUMN background_color;"),
            QStringLiteral("ALTER TABLE menu DROP COLUMN max_discount_percent;"),
            QStringLiteral("ALTER TABLE menu DROP COLUMN max_expense_bonus_percent;"),
            QStringLiteral("ALTER TABLE menu DROP COLUMN max_replenishment_bonus_percent;"),
        });
}
