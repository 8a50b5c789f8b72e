#include "repos/rotationrepo.h"

#include "repos/devicerepo.h"
#include "shared/asyncsqlquery.h"
#include "shared/logging.h"

#include <QtConcurrent/QtConcurrentRun>

namespace {
// The day count between two fixed pieces of a statement.
QString rotationWithDays(const char *head, int days, const char *tail)
{
    return QLatin1String(head) + QString::number(days) + QLatin1String(tail);
}

// The day count in place of "%1" of a template.
QString rotationTemplate(const char *sql, int days)
{
    return QString::fromLatin1(sql).arg(days);
}

// Attributed to the operation, not to the lambda that caught the failure.
void rotationLogCritical(const logging::LineBuilder &line, const char *op)
{
    const QByteArray function = QByteArrayLiteral("RotationRepo::") + op;
    logMessage(line.text(), logging::baseName(__FILE__), function.constData(), __LINE__, 3);
}

QFuture<void> rotationRun(const QString &sql)
{
    return AsyncSQLQuery::exec(sql).then([](const QSqlQuery &) {});
}

// Logs a failed statement as the operation's own line; the caller sees a
// finished future.
QFuture<void> rotationRunLogged(const QString &sql, const char *op)
{
    return rotationRun(sql).onFailed([op](const AppException &e) {
        logging::LineBuilder line;
        line << "[REPO][ROTATION] op=" << op << " status=error msg=" << e.message()
             << " desc=" << e.description();
        rotationLogCritical(line, op);
    });
}
}

const QStringList &RotationRepo::deviceTables()
{
    static const QStringList tables = {
        QStringLiteral("kkt"),     QStringLiteral("printer"),   QStringLiteral("scanner"),
        QStringLiteral("scale"),   QStringLiteral("acquiring"), QStringLiteral("order_screen_app"),
    };
    return tables;
}

// An old order goes when it was closed in a shift that was closed as long
// ago, or when it was deleted; the newest live numbered order (and the newest
// deleted one) keeps the numbering going. AND binds tighter than OR: the
// exception covers the closed orders only.
QFuture<void> RotationRepo::removeOldOrders(int days)
{
    const QString sql =
        QLatin1String(" WITH excluded_orders AS (   SELECT uuid FROM (       SELECT uuid FROM "
                      "`order` WHERE number IS NOT NULL AND deleted_at IS NULL        ORDER BY "
                      "created_at DESC LIMIT 1   )    UNION    SELECT uuid FROM (       SELECT "
                      "uuid FROM `order` WHERE number IS NOT NULL AND deleted_at IS NOT NULL    "
                      "    ORDER BY created_at DESC LIMIT 1   ) )  DELETE FROM `order`  WHERE  "
                      "uuid NOT IN (SELECT uuid FROM excluded_orders) AND (closed_at < "
                      "strftime('%s', 'now', '-")
        + QString::number(days)
        + QLatin1String(" day') AND closed_at IS NOT NULL  AND shift_uuid IN ( SELECT uuid FROM "
                        "shift WHERE closed_at < strftime('%s', 'now', '-")
        + QString::number(days)
        + QLatin1String(" day') AND closed_at IS NOT NULL  )) OR ((created_at < strftime('%s', "
                        "'now', '-")
        + QString::number(days) + QLatin1String(" day')) AND deleted_at IS NOT NULL); ");
    return rotationRunLogged(sql, "removeOldOrders");
}

QFuture<void> RotationRepo::removeOldShiftTransactions(int days)
{
    Q_UNUSED(days);
    return rotationRunLogged(
        QStringLiteral("DELETE FROM shift_transaction  WHERE shift_uuid NOT IN ( SELECT uuid FROM "
                       "shift)  OR deleted_at IS NOT NULL;"),
        "removeOldShiftTransactions");
}

QFuture<void> RotationRepo::removeOldReceipts(int days)
{
    return rotationRunLogged(
        rotationWithDays("DELETE FROM receipt  WHERE order_uuid NOT IN ( SELECT uuid FROM `order` )"
                         "  OR (created_at < strftime('%s', 'now', '-",
                         days, " day') AND deleted_at IS NOT NULL); "),
        "removeOldReceipts");
}

QFuture<void> RotationRepo::removeOldReceiptItems(int days)
{
    return rotationRunLogged(
        rotationTemplate(" DELETE FROM receipt_item WHERE receipt_uuid NOT IN ( SELECT uuid FROM "
                         "receipt) OR (deleted_at IS NOT NULL AND deleted_at < strftime('%s', "
                         "'now', '-%1 day'));",
                         days),
        "removeOldReceiptItems");
}

QFuture<void> RotationRepo::removeOldReceiptPayments(int days)
{
    Q_UNUSED(days);
    return rotationRunLogged(QStringLiteral(" DELETE  FROM receipt_payment  WHERE receipt_uuid NOT "
                                            "IN ( SELECT uuid FROM receipt)"),
                             "removeOldReceiptPayments");
}

// A record without a receipt_uuid (a manual receipt's) is never "NOT IN" the
// list, so it stays.
QFuture<void> RotationRepo::removeOldReceiptFiscals(int days)
{
    Q_UNUSED(days);
    return rotationRunLogged(QStringLiteral("DELETE FROM receipt_fiscal  WHERE receipt_uuid NOT IN "
                                            "( SELECT uuid FROM receipt)"),
                             "removeOldReceiptFiscals");
}

QFuture<void> RotationRepo::removeOldClients()
{
    return rotationRunLogged(
        QStringLiteral("DELETE FROM client  WHERE deleted_at IS NOT NULL  AND uuid NOT IN (SELECT "
                       "client_uuid FROM `order` WHERE client_uuid IS NOT NULL)"),
        "removeOldClients");
}

QFuture<void> RotationRepo::removeOldShiftAmounts(int days)
{
    return rotationRunLogged(
        rotationTemplate("DELETE FROM shift_amount WHERE (created_at < strftime('%s', 'now', '-%1 "
                         "day') AND deleted_at IS NOT NULL);",
                         days),
        "removeOldShiftAmounts");
}

// Manual receipts keep their times as text ("…T…+00:00", "…Z" or another
// offset): compared as texts with the seconds of strftime they would be
// wrong, so both sides become seconds. A time that does not parse gives NULL
// and keeps its row. Deleted longer than `days` ago, or created more than a
// week ago.
QFuture<void> RotationRepo::removeOldReceiptManuals(int days)
{
    return rotationRunLogged(
        rotationTemplate(" DELETE FROM receipt_manual WHERE deleted_at IS NOT NULL AND "
                         "CAST(strftime('%s', deleted_at) AS INTEGER) < CAST(strftime('%s', "
                         "'now', '-%1 day') AS INTEGER)  OR (CAST(strftime('%s', created_at) AS "
                         "INTEGER) < CAST(strftime('%s', 'now', '-7 day') AS INTEGER))",
                         days),
        "removeOldReceiptManuals");
}

QFuture<void> RotationRepo::removeOldReceiptManualItems(int days)
{
    return rotationRunLogged(
        rotationTemplate(" DELETE FROM receipt_manual_item WHERE deleted_at IS NOT NULL AND "
                         "CAST(strftime('%s', deleted_at) AS INTEGER) < CAST(strftime('%s', "
                         "'now', '-%1 day') AS INTEGER)  OR (CAST(strftime('%s', created_at) AS "
                         "INTEGER) < CAST(strftime('%s', 'now', '-7 day') AS INTEGER))",
                         days),
        "removeOldReceiptManualItems");
}

QFuture<void> RotationRepo::removeOldKegs()
{
    return rotationRun(QStringLiteral("DELETE FROM keg WHERE deleted_at IS NOT NULL"));
}

QFuture<void> RotationRepo::removeOldTaps()
{
    return rotationRun(QStringLiteral("DELETE FROM tap WHERE deleted_at IS NOT NULL"));
}

QFuture<void> RotationRepo::removeOldKegActions(int days)
{
    return rotationRun(rotationTemplate(
        " DELETE FROM keg_action WHERE keg_uuid NOT IN ( SELECT uuid FROM keg WHERE deleted_at IS "
        "NULL) OR (deleted_at IS NOT NULL AND deleted_at < strftime('%s', 'now', '-%1 day'));",
        days));
}

QFuture<void> RotationRepo::removeDeletedDevices()
{
    return QtConcurrent::run(QThreadPool::globalInstance(), [] {
        for (const QString &table : deviceTables()) {
            try {
                // On a worker the statement has run when this returns.
                DeviceRepo::removeDeleted(table).waitForFinished();
            } catch (const AppException &e) {
                logging::LineBuilder line;
                line << "[REPO][ROTATION] op=removeDeletedDevices table=" << table
                     << " status=error msg=" << e.message() << " desc=" << e.description();
                rotationLogCritical(line, "removeDeletedDevices");
                throw;
            }
        }
    });
}

QFuture<void> RotationRepo::removeOldMaxLogs()
{
    return rotationRunLogged(
        QStringLiteral("DELETE FROM max_logs WHERE order_uuid NOT IN (SELECT uuid FROM `order`);"),
        "removeOldMaxLogs");
}

QFuture<void> RotationRepo::removeOldReceiptItemRecipeChanges()
{
    return rotationRunLogged(
        QStringLiteral("DELETE FROM receipt_item_recipe_change WHERE deleted_at IS NOT NULL"),
        "removeOldReceiptItemRecipeChanges");
}

QFuture<void> RotationRepo::removeAllKegs()
{
    return rotationRun(QStringLiteral("DELETE FROM keg"));
}

QFuture<void> RotationRepo::removeAllTaps()
{
    return rotationRun(QStringLiteral("DELETE FROM tap"));
}
