#include "cumulativemigration.h"

#include "currentschema.h"
#include "services/db/migrations/migrationscript.h"

#include <QSet>

QString CumulativeMigration::name() const
{
    return QStringLiteral("CumulativeMigration");
}

bool CumulativeMigration::up(const QSqlDatabase &db)
{
    // The device tables report a failure through Qt's own critical message,
    // as they always have; log readers look for it there.
    static const QSet<QString> devices = {QStringLiteral("kkt"), QStringLiteral("printer"),
                                          QStringLiteral("acquiring"), QStringLiteral("scale")};
    QList<MigrationScript::Statement> statements;
    for (const CurrentSchema::Table &table : CurrentSchema::tables()) {
        statements.append({table.createSql, devices.contains(table.name)
                                                ? MigrationScript::OnFailure::CriticalMessage
                                                : MigrationScript::OnFailure::DbErrorLine});
    }
    for (const CurrentSchema::Index &index : CurrentSchema::indexes())
        statements.append(MigrationScript::Statement(index.createSql));
    return MigrationScript(db, VX_MIGRATION_SITE, name()).up(statements);
}

bool CumulativeMigration::down(const QSqlDatabase &db)
{
    // `changes` and `receipt_status` are tables of very old builds.
    return MigrationScript(db, VX_MIGRATION_SITE, name())
        .down(MigrationScript::dropTables({
            "config", "user_general", "client", "menu", "menu_category", "migrations", "changes",
            "receipt", "hall", "`table`", "receipt_item", "receipt_status", "receipt_payment",
            "payment_type", "sync", "kkt_task", "kkt_task_raw", "printer_task", "kkt", "printer",
            "acquiring", "scale", "scanner", "barcode", "shift", "shift_amount", "department",
            "finance_category", "shift_transaction", "`order`", "legal_entity", "chz_logs", "discount",
            "discount_step", "order_status", "receipt_fiscal", "kkt_payment_object", "nomenclature",
            "receipt_item_recipe_change", "recipe_change", "recipe_change_group", "recipe_item",
            "recipe", "recipe_change_group_rule", "recipe_size", "recipe_change_to_size",
            "recipe_change_to", "tap", "keg", "keg_action", "docs_in_box_marking", "docs_in_box",
            "order_delivery", "order_screen_app", "`promo_image`", "warehouse", "warehouse_remaining",
            "warehouse_writeoff_reason", "nomenclature_category", "nomenclature_packaging", "supplier",
            "http_sync", "receipt_manual_item", "receipt_manual", "table_booking",
            "table_booking_to_table", "receipt_item_status_at", "flow_commands_hash", "menu_group",
            "menu_group_rule", "n_plus_one_to_client", "max_logs", "barcode_truesign_remain"}));
}
