#include "paidreceiptguard.h"

#include "logic/logicsql.h"
#include "shared/asyncsqlquery.h"
#include "shared/exceptions.h"

#include <QCoreApplication>
#include <QHash>
#include <QMetaProperty>
#include <QSet>
#include <QSqlQuery>

namespace {
// Statements stay far below SQLite's limit of bound values.
constexpr qsizetype PAID_GUARD_UUIDS_PER_STATEMENT = 500;

// What a row costs, what it is and where it belongs; the fields a paid row
// keeps.
const QList<QByteArray> &paidGuardReceiptAmounts()
{
    static const QList<QByteArray> names{"order_uuid",      "total_amount",          "reset_amount",
                                         "discount_base_sum", "discount_base_percent", "discount_amount",
                                         "discount_id",     "deleted_at",            "is_paid",
                                         "type",            "return_uuid"};
    return names;
}

const QList<QByteArray> &paidGuardItemAmounts()
{
    static const QList<QByteArray> names{
        "receipt_uuid",       "menu_price",        "price",           "min_price",
        "discount_id",        "discount_uuid",     "discount_amount", "discount_receipt",
        "quantity",           "expense_bonus",     "total",           "replenishment_bonus",
        "discount_base_sum",  "discount_base_percent", "recipe_price", "deleted_at",
        "menu_id",            "recipe_id",         "nomenclature_uuid", "is_writeoff"};
    return names;
}

const QList<QByteArray> &paidGuardRecipeChangeAmounts()
{
    static const QList<QByteArray> names{"receipt_item_uuid", "recipe_change_to_id", "base_price",
                                         "price",             "discount_amount",     "total",
                                         "discount_receipt_amount", "step_quantity", "quantity",
                                         "is_removed",        "deleted_at"};
    return names;
}

template<typename T>
bool paidGuardSameAmounts(const T &a, const T &b, const QList<QByteArray> &names)
{
    const QMetaObject &meta = T::staticMetaObject;
    for (const QByteArray &name : names) {
        const QMetaProperty property = meta.property(meta.indexOfProperty(name.constData()));
        if (property.readOnGadget(&a) != property.readOnGadget(&b))
            return false;
    }
    return true;
}

[[noreturn]] void paidGuardRefuse(const QString &message)
{
    throw TextException(message, QCoreApplication::translate("PaidReceiptGuard",
                                                             "Заказ частично оплачен"));
}

// The first column of `sql` for every uuid, the uuids bound in IN (%1).
QSet<QString> paidGuardUuidsWhere(const QString &sql, const QSet<QString> &uuids)
{
    QSet<QString> found;
    const QList<QString> all(uuids.cbegin(), uuids.cend());
    for (qsizetype from = 0; from < all.size(); from += PAID_GUARD_UUIDS_PER_STATEMENT) {
        SqlBinds binds;
        const QString list =
            LogicSql::inList(QStringLiteral("uuid"), all.mid(from, PAID_GUARD_UUIDS_PER_STATEMENT), binds);
        QSqlQuery query = AsyncSQLQuery::runQuery(sql.arg(list), binds);
        // A read cut short must fail the save: fewer paid owners found would
        // let their rows through.
        while (AsyncSQLQuery::nextRow(query))
            found.insert(query.value(0).toString());
    }
    return found;
}

// The stored rows of `table` with the uuids of `rows`, by uuid.
template<typename T>
QHash<QString, T> paidGuardStoredRows(const QList<T> &rows)
{
    QSet<QString> uuids;
    for (const T &row : rows)
        uuids.insert(row.uuid);
    QHash<QString, T> stored;
    const QList<QString> all(uuids.cbegin(), uuids.cend());
    for (qsizetype from = 0; from < all.size(); from += PAID_GUARD_UUIDS_PER_STATEMENT) {
        SqlBinds binds;
        const QString sql = QStringLiteral("SELECT * FROM `%1` WHERE uuid IN (%2)")
                                .arg(T::TABLE_NAME,
                                     LogicSql::inList(QStringLiteral("uuid"),
                                                      all.mid(from, PAID_GUARD_UUIDS_PER_STATEMENT), binds));
        for (const T &row : AsyncSQLQuery::select<T>(sql, binds).result())
            stored.insert(row.uuid, row);
    }
    return stored;
}

// Refuses a row whose owner (receipt or item) was paid, before or after the
// change, unless it keeps its stored amounts.
template<typename T, typename Owner>
void paidGuardCheckOwnedRows(const QList<T> &rows, const QList<QByteArray> &amounts, Owner ownerOf,
                    const QString &paidOwnersSql, const QString &message)
{
    if (rows.isEmpty())
        return;
    const QHash<QString, T> stored = paidGuardStoredRows(rows);
    QSet<QString> owners;
    for (const T &row : rows)
        owners.insert(ownerOf(row));
    for (const T &row : stored)
        owners.insert(ownerOf(row));
    const QSet<QString> paid = paidGuardUuidsWhere(paidOwnersSql, owners);
    if (paid.isEmpty())
        return;
    for (const T &row : rows) {
        const auto found = stored.constFind(row.uuid);
        if (found == stored.cend()) {
            if (paid.contains(ownerOf(row)))
                paidGuardRefuse(message); // a new row on what was paid
            continue;
        }
        const bool touchesPaid = paid.contains(ownerOf(*found)) || paid.contains(ownerOf(row));
        if (touchesPaid && !paidGuardSameAmounts(*found, row, amounts))
            paidGuardRefuse(message);
    }
}
}

void PaidReceiptGuard::check(const QList<Receipt> &rows, const QString &message)
{
    if (rows.isEmpty())
        return;
    const QHash<QString, Receipt> stored = paidGuardStoredRows(rows);
    for (const Receipt &row : rows) {
        const auto found = stored.constFind(row.uuid);
        if (found != stored.cend() && found->is_paid && !paidGuardSameAmounts(*found, row, paidGuardReceiptAmounts()))
            paidGuardRefuse(message);
    }
}

void PaidReceiptGuard::check(const QList<ReceiptItem> &rows, const QString &message)
{
    paidGuardCheckOwnedRows(
        rows, paidGuardItemAmounts(), [](const ReceiptItem &row) { return row.receipt_uuid; },
        QStringLiteral("SELECT uuid FROM receipt WHERE is_paid = 1 AND uuid IN (%1)"), message);
}

void PaidReceiptGuard::check(const QList<ReceiptItemRecipeChange> &rows, const QString &message)
{
    paidGuardCheckOwnedRows(
        rows, paidGuardRecipeChangeAmounts(),
        [](const ReceiptItemRecipeChange &row) { return row.receipt_item_uuid; },
        QStringLiteral("SELECT ri.uuid FROM receipt_item ri JOIN receipt r ON r.uuid = ri.receipt_uuid "
                       "WHERE r.is_paid = 1 AND ri.uuid IN (%1)"),
        message);
}
