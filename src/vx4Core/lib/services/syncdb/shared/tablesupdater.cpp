#include "tablesupdater.h"
#include "services/syncdb/shared/receivedwriteturn.h"

#include "shared/asyncsqlquery.h"
#include "shared/dbconnectionregistry.h"
#include "shared/dbdamagemark.h"
#include "shared/logging.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <cmath>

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

// A column of the local table and whether a received value for it must be a
// number: the times of every table and the numeric columns of the tables that
// choose the current shift and order the queue. A text there would sort above
// every number and make its row the newest one.
struct UpdaterColumn {
    QString name;
    bool numeric = false;
};

bool hasNumericColumnAffinity(const QString &declaredType)
{
    const QString type = declaredType.toUpper();
    return type.contains(QLatin1String("INT")) || type.contains(QLatin1String("REAL"))
        || type.contains(QLatin1String("FLOA")) || type.contains(QLatin1String("DOUB"));
}

bool choosesShiftOrQueue(const QString &table)
{
    static const QSet<QString> tables = {
        QStringLiteral("shift"), QStringLiteral("order"), QStringLiteral("receipt"),
        QStringLiteral("receipt_item"),
    };
    return tables.contains(table);
}

QList<UpdaterColumn> tableColumns(const QString &table)
{
    QSqlQuery query = AsyncSQLQuery::runQuery(
        QStringLiteral("SELECT name, type FROM pragma_table_info(?)"), {{QString(), table}});
    QList<UpdaterColumn> columns;
    while (AsyncSQLQuery::nextRow(query)) {
        UpdaterColumn column;
        column.name = query.value(0).toString();
        // Some schemas keep a uuid in an INTEGER column; its text is legitimate.
        column.numeric = hasNumericColumnAffinity(query.value(1).toString())
            && !column.name.contains(QLatin1String("uuid"))
            && (column.name.endsWith(QLatin1String("_at")) || choosesShiftOrQueue(table));
        columns.append(column);
    }
    return columns;
}

// A number, a boolean, null, or a text SQLite reads as a number.
bool fitsNumericUpdaterColumn(const QJsonValue &value)
{
    if (!value.isString())
        return !value.isArray() && !value.isObject();
    bool ok = false;
    const double number = value.toString().trimmed().toDouble(&ok);
    return ok && std::isfinite(number); // "nan" and "inf" stay text in SQLite
}

// The database refused this row alone (a NOT NULL, CHECK or trigger
// constraint, a type mismatch): SQLite has undone the statement and the
// transaction goes on. Anything else (a full disk, an I/O error) fails the
// table.
bool isFaultOfTheRow(const QSqlError &error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    if (!ok)
        return false;
    const int primary = code & 0xff;
    return primary == 19 /* SQLITE_CONSTRAINT */ || primary == 20 /* SQLITE_MISMATCH */;
}

void logSkippedReceivedRow(const char *logTag, const QString &table, const QJsonValue &row,
                   const QString &reason)
{
    const QString uuid = row.toObject().value(QLatin1String("uuid")).toString();
    VX_WARNING(logTag << " op=updateTable status=skipped table=" << table << " uuid=" << uuid
                      << " msg=" << reason);
}

QString statementFor(const QString &table, const QList<UpdaterColumn> &columns)
{
    const QString target = quotedIdentifier(table, QLatin1Char('`'));
    QStringList names;
    QStringList marks;
    for (const UpdaterColumn &column : columns) {
        names.append(quotedIdentifier(column.name, QLatin1Char('"')));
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
    const QList<UpdaterColumn> columns = tableColumns(table);
    if (columns.isEmpty())
        return;

    // Written in turn with the other received batches (see ReceivedWriteTurn).
    const ReceivedWriteTurn turn;
    QSqlDatabase db = DbConnectionRegistry::instance()->database();
    try {
        if (!db.transaction())
            throw DBException(db.lastError());
        QSqlQuery query(db);
        if (!query.prepare(statementFor(table, columns)))
            throw DBException(query.lastError());
        // One statement per row in the one transaction. A row the database
        // refuses is undone by SQLite alone (its statement journal), so the
        // rows around it are kept without a savepoint per row.
        for (const QJsonValue &element : rows) {
            if (!element.isObject()) {
                logSkippedReceivedRow(logTag, table, element, QStringLiteral("not an object"));
                continue;
            }
            const QJsonObject row = element.toObject();
            bool anyValue = false;
            QString refused;
            for (qsizetype i = 0; i < columns.size(); ++i) {
                const UpdaterColumn &column = columns.at(i);
                const QJsonValue value = row.value(column.name);
                if (column.numeric && !fitsNumericUpdaterColumn(value)) {
                    refused = QStringLiteral("not a number in ") + column.name;
                    break;
                }
                const QVariant bound = sqlValue(value);
                anyValue = anyValue || !bound.isNull();
                query.bindValue(int(i), bound);
            }
            if (refused.isEmpty() && !anyValue)
                refused = QStringLiteral("no column of the table");
            if (!refused.isEmpty()) {
                logSkippedReceivedRow(logTag, table, element, refused);
                continue;
            }
            if (!query.exec()) {
                const QSqlError error = query.lastError();
                if (!isFaultOfTheRow(error))
                    throw DBException(error);
                logSkippedReceivedRow(logTag, table, element, error.databaseText());
            }
        }
        query.finish();
        // Nothing counts as stored before the commit did: the caller keeps its
        // watermark when it fails (a full disk, an I/O error).
        if (!db.commit())
            throw DBException(db.lastError());
    } catch (const AppException &e) {
        if (const auto *failure = dynamic_cast<const DBException *>(&e))
            DbDamageMark::note(failure->error());
        if (DbDamageMark::shouldLogRepeatedFailure(e))
            VX_CRITICAL(logTag << " op=updateTable status=error msg=" << e.message()
                               << " desc=" << e.description());
        db.rollback();
        // The caller learns only that the table failed; the log has the rest.
        throw AppException();
    }
}
