#include "tablesupdater.h"

#include "shared/asyncsqlquery.h"
#include "shared/dbconnectionregistry.h"
#include "shared/logging.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QSqlQuery>
#include <QStringList>

namespace {
// Merged by uuid: a stored row newer than the received one stays.
const QSet<QString> &upsertTables()
{
    static const QSet<QString> tables = {
        QStringLiteral("order"),
        QStringLiteral("receipt"),
        QStringLiteral("receipt_item"),
        QStringLiteral("receipt_item_recipe_change"),
    };
    return tables;
}

QString quotedIdentifier(const QString &name, QChar quote)
{
    QString escaped = name;
    escaped.replace(quote, QString(2, quote));
    return quote + escaped + quote;
}

QStringList tableColumns(const QString &table)
{
    QSqlQuery query = AsyncSQLQuery::runQuery(
        QStringLiteral("SELECT name FROM pragma_table_info(?)"), {{QString(), table}});
    QStringList columns;
    while (query.next())
        columns.append(query.value(0).toString());
    return columns;
}

QString statementFor(const QString &table, const QStringList &columns)
{
    const QString target = quotedIdentifier(table, QLatin1Char('`'));
    QStringList names;
    QStringList marks;
    for (const QString &column : columns) {
        names.append(quotedIdentifier(column, QLatin1Char('"')));
        marks.append(QStringLiteral("?"));
    }
    QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                      .arg(target, names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    if (!upsertTables().contains(table))
        return sql;

    QStringList assignments;
    for (const QString &name : std::as_const(names)) {
        if (name != QLatin1String("\"updated_at\""))
            assignments.append(QStringLiteral("%1 = excluded.%1").arg(name));
    }
    assignments.append(QStringLiteral("\"updated_at\" = excluded.\"updated_at\""));
    return sql
        + QStringLiteral(" ON CONFLICT(uuid) DO UPDATE SET %1 WHERE excluded.updated_at >= %2.updated_at")
              .arg(assignments.join(QStringLiteral(", ")), target);
}
}

TablesUpdater::TablesUpdater()
{
    static const char *const served[] = {
        "config", "user_general", "client", "shift", "shift_amount", "shift_transaction",
        "finance_category", "menu_category", "menu", "department", "discount", "discount_step",
        "order", "receipt", "order_status", "receipt_item", "receipt_fiscal", "payment_type",
        "receipt_payment", "hall", "table", "barcode", "legal_entity", "recipe_change",
        "recipe_change_to", "recipe_change_to_size", "recipe_size", "recipe_item", "recipe",
        "nomenclature", "receipt_item_recipe_change", "recipe_change_group",
        "recipe_change_group_rule", "tap", "keg", "keg_action", "warehouse_writeoff_reason",
        "kkt", "printer", "acquiring", "scanner", "kkt_payment_object", "scale",
        "order_screen_app", "promo_image", "warehouse", "warehouse_remaining",
        "nomenclature_category", "nomenclature_packaging",
    };
    for (const char *name : served)
        tables.insert(QLatin1String(name), QLatin1String(name));
}

QVariant TablesUpdater::sqlValue(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? 1 : 0;
    case QJsonValue::Double: {
        const double number = value.toDouble();
        if (number == 0.0)
            return qint64(0);
        // toInteger answers 0 for a number that is not a whole qint64.
        const qint64 whole = value.toInteger(0);
        return whole != 0 ? QVariant(whole) : QVariant(number);
    }
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return QVariant();
}

void TablesUpdater::updateTable(const QString &table, const QJsonArray &rows,
                                const char *logTag) const
{
    if (rows.isEmpty())
        return;
    const QStringList columns = tableColumns(table);
    if (columns.isEmpty())
        return;

    QSqlDatabase db = DbConnectionRegistry::instance()->database();
    db.transaction();
    try {
        QSqlQuery query(db);
        // Prepared once: a failure shows on the first row's exec.
        query.prepare(statementFor(table, columns));
        for (const QJsonValue &element : rows) {
            const QJsonObject row = element.toObject();
            for (qsizetype i = 0; i < columns.size(); ++i)
                query.bindValue(int(i), sqlValue(row.value(columns.at(i))));
            if (!query.exec())
                throw DBException(query.lastError());
        }
    } catch (const AppException &e) {
        VX_CRITICAL(logTag << " op=updateTable status=error msg=" << e.message()
                           << " desc=" << e.description());
        db.rollback();
        // The caller learns only that the table failed; the log has the rest.
        throw AppException();
    }
    db.commit();
}
