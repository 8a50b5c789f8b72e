#include "viewlogicdb.h"

#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QtDebug>

namespace {
QVariantMap defaultsOf(const QString &table)
{
    static const QHash<QString, QVariantMap> defaults = {
        {QStringLiteral("menu"),
         {{"name", "Позиция"}, {"price", 100}, {"is_bulk", 0}, {"is_active", 1},
          {"is_free_price", 0}, {"sort_position", 0}, {"created_at", 1}, {"updated_at", 1}}},
        {QStringLiteral("discount"),
         {{"type", "n_plus_one"}, {"name", "Акция"}, {"percent", 0}, {"sum", 0},
          {"entity", "menu"}, {"entity_io_type", "in"}, {"calc_type", "percent"}}},
        {QStringLiteral("discount_step"), {{"discount_id", 0}}},
        {QStringLiteral("keg"), {{"tap_id", 1}, {"quantity", 50}, {"used_quantity", 0}}},
        {QStringLiteral("order"), {}},
        {QStringLiteral("receipt"), {{"type", "full"}, {"is_paid", 0}}},
        {QStringLiteral("receipt_item"), {{"quantity", 1}, {"created_at", 1}}},
        {QStringLiteral("menu_group"), {{"created_at", "2026-01-01"}}},
        {QStringLiteral("menu_group_rule"),
         {{"owner_type", "menu"}, {"is_include", 1}, {"created_at", "2026-01-01"}}},
        {QStringLiteral("n_plus_one_to_client"), {{"created_at", "2026-01-01"}}},
        {QStringLiteral("tap"), {{"name", "Кран"}}},
        {QStringLiteral("kkt_payment_object"), {{"system_code", "1"}, {"system_name", "goods"}}},
        {QStringLiteral("nomenclature"), {{"created_at", 1}, {"updated_at", 1}}},
        {QStringLiteral("recipe"), {{"created_at", 1}, {"updated_at", 1}}},
        {QStringLiteral("recipe_change_group_rule"), {{"created_at", 1}, {"updated_at", 1}}},
        {QStringLiteral("payment_type"), {{"type", "cash"}, {"name", "Наличные"}, {"icon", "cash"}}},
        {QStringLiteral("table"),
         {{"name", "1"}, {"x", 0}, {"y", 0}, {"width", 1}, {"height", 1}, {"shape", "rect"},
          {"max_guests", 4}}},
        {QStringLiteral("table_booking"), {{"created_at", "2026-01-01"}, {"updated_at", "2026-01-01"}}},
        {QStringLiteral("table_booking_to_table"),
         {{"created_at", "2026-01-01"}, {"updated_at", "2026-01-01"}}},
        {QStringLiteral("receipt_item_status_at"), {{"created_at", 1}, {"updated_at", 1}}},
        {QStringLiteral("keg_action"), {{"keg_uuid", "keg"}, {"type", "attach"}}},
        {QStringLiteral("receipt_payment"), {{"payment_type_id", 1}, {"receipt_uuid", ""}}},
        {QStringLiteral("department"), {{"name", "Кухня"}}},
    };
    return defaults.value(table);
}
}

bool ViewLogicDb::insert(const QString &table, const QVariantMap &values) const
{
    QVariantMap row = defaultsOf(table);
    row.insert(values);
    QStringList columns;
    QStringList marks;
    for (auto it = row.cbegin(); it != row.cend(); ++it) {
        columns << QStringLiteral("`%1`").arg(it.key());
        marks << QStringLiteral("?");
    }
    QSqlQuery query(db());
    query.prepare(QStringLiteral("INSERT INTO `%1` (%2) VALUES (%3)")
                      .arg(table, columns.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
    for (const QVariant &value : std::as_const(row))
        query.addBindValue(value);
    if (query.exec())
        return true;
    qWarning() << "insert into" << table << "failed:" << query.lastError().text() << values;
    return false;
}

bool ViewLogicDb::insertAll(const Rows &rows) const
{
    for (const auto &[table, values] : rows) {
        if (!insert(table, values))
            return false;
    }
    return true;
}
