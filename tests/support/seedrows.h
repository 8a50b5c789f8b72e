#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariantMap>
#include <QtDebug>
#include <initializer_list>
#include <utility>

// Seeds rows of a migrated point.db with bound values. The NOT NULL columns
// of the tables the business-rule and flow tests use get neutral values,
// which the given columns override.
namespace SeedRows {

inline QVariantMap values(std::initializer_list<std::pair<const char *, QVariant>> list)
{
    QVariantMap map;
    for (const auto &[key, value] : list)
        map.insert(QString::fromLatin1(key), value);
    return map;
}

inline QVariantMap requiredColumns(const QString &table)
{
    if (table == QLatin1String("menu"))
        return values({{"uuid", ""}, {"name", "m"}, {"price", 0}, {"is_bulk", 0}, {"is_active", 1},
                       {"is_free_price", 0}, {"sort_position", 0}, {"created_at", 1},
                       {"updated_at", 1}});
    if (table == QLatin1String("discount"))
        return values({{"type", "simple"}, {"name", "d"}, {"percent", 0}, {"sum", 0},
                       {"entity", "receipt"}, {"entity_io_type", "in"}, {"calc_type", "percent"},
                       {"is_active", 1}});
    if (table == QLatin1String("client"))
        return values({{"uuid", ""}, {"is_active", 1}, {"is_male", 0}});
    if (table == QLatin1String("kkt_payment_object"))
        return values({{"system_code", 0}, {"system_name", "x"}});
    if (table == QLatin1String("menu_group_rule") || table == QLatin1String("n_plus_one_to_client"))
        return values({{"created_at", "2026-01-01T00:00:00.000Z"}});
    if (table == QLatin1String("recipe"))
        return values({{"created_at", 1}, {"updated_at", 1}});
    // The order tables need only their keys (order, receipt, receipt_item,
    // keg, keg_action: uuid and parent uuid, given by the test).
    if (table == QLatin1String("shift"))
        return values({{"type", "general"}, {"number", 1}, {"created_at", 1}});
    if (table == QLatin1String("receipt_item_status_at"))
        return values({{"created_at", 1}, {"updated_at", 1}});
    if (table == QLatin1String("table_booking") || table == QLatin1String("table_booking_to_table"))
        return values({{"created_at", "2026-01-01T00:00:00.000+00:00"},
                       {"updated_at", "2026-01-01T00:00:00.000+00:00"}});
    if (table == QLatin1String("tap") || table == QLatin1String("hall"))
        return values({{"name", "t"}});
    if (table == QLatin1String("table"))
        return values({{"name", "t"}, {"x", 0}, {"y", 0}, {"width", 1}, {"height", 1},
                       {"shape", "rect"}, {"max_guests", 2}});
    return {};
}

// False (with a warning) when the row could not be written.
inline bool insert(const QString &table, const QVariantMap &given,
                   const QSqlDatabase &db = QSqlDatabase::database())
{
    QVariantMap row = requiredColumns(table);
    for (auto it = given.cbegin(); it != given.cend(); ++it)
        row.insert(it.key(), it.value());
    QStringList marks;
    for (int i = 0; i < row.size(); ++i)
        marks << QStringLiteral("?");
    QSqlQuery query(db);
    query.prepare(QStringLiteral("INSERT INTO `%1` (%2) VALUES (%3)")
                      .arg(table, row.keys().join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
    for (const QVariant &value : std::as_const(row))
        query.addBindValue(value);
    if (query.exec())
        return true;
    qWarning() << "seed row failed:" << table << query.lastError().text();
    return false;
}

} // namespace SeedRows
