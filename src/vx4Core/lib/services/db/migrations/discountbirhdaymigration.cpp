#include "discountbirhdaymigration.h"

#include "services/db/migrations/migrationscript.h"

QString DiscountBirhdayMigration::name() const
{
    return QStringLiteral("DiscountBirhdayMigration");
}

bool DiscountBirhdayMigration::up(const QSqlDatabase &db)
{
    return MigrationScript(db, VX_MIGRATION_SITE, name())
        .up({
            " ALTER TABLE discount  ADD COLUMN birthday_bonus INTEGER;",
            " ALTER TABLE discount  ADD COLUMN birthday_before_days INTEGER;",
            " ALTER TABLE discount  ADD COLUMN birthday_after_days INTEGER;",
            " ALTER TABLE discount  ADD COLUMN welcome_bonus INTEGER;",
            " ALTER TABLE discount  ADD COLUMN maximum_payment_with_bonus INTEGER;",
            " ALTER TABLE discount  ADD COLUMN bonus_expired_days INTEGER;",
        });
}

bool DiscountBirhdayMigration::down(const QSqlDatabase &db)
{
    // Takes the columns back, so that up can run again after it.
    return MigrationScript(db, VX_MIGRATION_SITE, name())
        .down({
            QStringLiteral("ALTER TABLE discount DROP COLUMN birthday_bonus"),
            QStringLiteral("ALTER TABLE discount DROP COLUMN birthday_before_days"),
            QStringLiteral("ALTER TABLE discount DROP COLUMN birthday_after_days"),
            QStringLiteral("ALTER TABLE discount DROP COLUMN welcome_bonus"),
            QStringLiteral("ALTER TABLE discount DROP COLUMN maximum_payment_with_bonus"),
            QStringLiteral("ALTER TABLE discount DROP COLUMN bonus_expired_days"),
        });
}
