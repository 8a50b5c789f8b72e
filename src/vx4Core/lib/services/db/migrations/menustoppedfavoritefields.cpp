#include "menustoppedfavoritefields.h"

#include "services/db/migrations/migrationscript.h"

namespace {
// Its log lines carry the class name, not the shared stored name.
QString logLabel()
{
    return QStringLiteral("MenuStoppedFavoriteFields");
}
}

QString MenuStoppedFavoriteFields::name() const
{
    return QStringLiteral("MenuFavoriteMigration");
}

bool MenuStoppedFavoriteFields::up(const QSqlDatabase &db)
{
    // The stored name is shared with MenuFavoriteMigration, so a database may
    // have recorded it without these columns, or with only some of them: add
    // whichever is missing.
    static const QList<std::pair<QString, QString>> columns = {
        {QStringLiteral("favorite_by"),
         QStringLiteral("ALTER TABLE menu ADD COLUMN favorite_by INTEGER;")},
        {QStringLiteral("favorite_at"),
         QStringLiteral("ALTER TABLE menu ADD COLUMN favorite_at INTEGER;")},
        {QStringLiteral("stopped_by"),
         QStringLiteral("ALTER TABLE menu ADD COLUMN stopped_by INTEGER;")},
        {QStringLiteral("stopped_at"),
         QStringLiteral("ALTER TABLE menu ADD COLUMN stopped_at INTEGER;")},
    };
    MigrationScript script(db, VX_MIGRATION_SITE, logLabel());
    QList<MigrationScript::Statement> missing;
    for (const auto &[column, sql] : columns) {
        if (!MigrationScript::columnExists(script.query(), QStringLiteral("menu"), column))
            missing.append(sql);
    }
    return script.up(missing);
}

bool MenuStoppedFavoriteFields::down(const QSqlDatabase &db)
{
    return MigrationScript(db, VX_MIGRATION_SITE, logLabel())
        .down({
            QStringLiteral("ALTER TABLE menu DROP COLUMN favorite_by"),
            QStringLiteral("ALTER TABLE menu DROP COLUMN favorite_at"),
            QStringLiteral("ALTER TABLE menu DROP COLUMN stopped_by"),
            QStringLiteral("ALTER TABLE menu DROP COLUMN stopped_at"),
        });
}
