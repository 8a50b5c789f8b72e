#include "sqlordersviewmodels.h"

#include "appcore/appenv.h"
#include "entities/order.h"
#include "entities/receiptitem.h"
#include "entities/shift.h"
#include "shared/asyncsqlquery.h"
#include "shared/contextcontinuation.h"
#include "shared/dbdamagemark.h"
#include "shared/logging.h"

#include <QSqlQuery>

namespace {
// Both counts come from the same statement as the orders, so one statement
// feeds the whole list. Values are bound, never pasted into the text. The
// order's shift, the receipt's order and the item's receipt are indexed (the
// item index covers every column the counts test), so a refresh reads only
// the current shift's rows however many shifts the point kept.
const QString kOrdersSql = QStringLiteral(
    "SELECT o.uuid, o.number, o.created_at, o.status, "
    "(SELECT COUNT(*) FROM receipt_item ri JOIN receipt r ON ri.receipt_uuid = r.uuid "
    "WHERE r.order_uuid = o.uuid AND ri.in_work = 1 AND ri.status = 'ready' "
    "AND r.deleted_at IS NULL AND ri.deleted_at IS NULL) AS ready_receipt_items, "
    "(SELECT COUNT(*) FROM receipt_item ri JOIN receipt r ON ri.receipt_uuid = r.uuid "
    "WHERE r.order_uuid = o.uuid AND ri.in_work = 1 "
    "AND r.deleted_at IS NULL AND ri.deleted_at IS NULL) AS all_receipt_items "
    "FROM `order` o "
    "WHERE all_receipt_items > 0 AND o.shift_uuid = :shift AND o.deleted_at IS NULL "
    "AND (:show_unpaid = 1 OR o.is_paid = 1) "
    "ORDER BY o.created_at");

const TableSet &watchedTables()
{
    static const TableSet tables{ReceiptItem::TABLE_NAME, Order::TABLE_NAME, Shift::TABLE_NAME};
    return tables;
}

// A number stored as text that is not a whole number reads as 0.
int wholeNumber(const QVariant &value)
{
    bool ok = false;
    const int number = value.toString().trimmed().toInt(&ok);
    return ok ? number : 0;
}
}

void SqlOrder::fromQuery(const QSqlQuery &query)
{
    uuid = query.value(QStringLiteral("uuid")).toString();
    number = wholeNumber(query.value(QStringLiteral("number")));
    created_at = query.value(QStringLiteral("created_at")).toLongLong();
    status = query.value(QStringLiteral("status")).toString();
    all_receipt_items = wholeNumber(query.value(QStringLiteral("all_receipt_items")));
    ready_receipt_items = wholeNumber(query.value(QStringLiteral("ready_receipt_items")));
}

SqlOrdersViewModels::SqlOrdersViewModels(AppEnv *env, QObject *parent)
    : AbstractViewModel<SqlOrder>(parent), m_env(env)
{
    setActive(true);
    connect(m_env, &AppEnv::tablesChanged, this, [this](const TableSet &tables) {
        if (tables.intersects(watchedTables()))
            update();
    });
    // The environment may announce a new shift from a worker thread; the
    // receiver context brings it to this model's thread.
    connect(&m_env->generalShift, &PrivateEnvVariable::changed, this, [this] { update(); });
}

QString SqlOrdersViewModels::querySql()
{
    return kOrdersSql;
}

SqlBinds SqlOrdersViewModels::queryBinds(const QString &shiftUuid, bool showUnpaid)
{
    return {{QStringLiteral(":shift"), shiftUuid}, {QStringLiteral(":show_unpaid"), showUnpaid ? 1 : 0}};
}

QVariant SqlOrdersViewModels::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size())
        return {};
    const SqlOrder &row = m_rows.at(index.row());
    switch (role) {
    case UuidRole:
        return row.uuid;
    case NumberRole:
        return row.number;
    case CreatedAtRole:
        return row.created_at;
    case AllItemsRole:
        return row.all_receipt_items;
    case ReadyItemsRole:
        return row.ready_receipt_items;
    case StatusRole:
        return row.status;
    default:
        return {};
    }
}

QHash<int, QByteArray> SqlOrdersViewModels::roleNames() const
{
    return {{UuidRole, "uuidRole"},     {NumberRole, "number"},        {CreatedAtRole, "createdAtRole"},
            {AllItemsRole, "allItems"}, {ReadyItemsRole, "readyItems"}, {StatusRole, "statusRole"}};
}

VoidFuture SqlOrdersViewModels::templateUpdate()
{
    const QString shiftUuid = m_env->generalShift.get().uuid;
    if (shiftUuid.isEmpty()) {
        // No current shift yet: have the environment read the latest general
        // shift. Its change requests the refresh that lists that shift's
        // orders; this one lists none.
        emit m_env->updateEnvEntity(Shift::TABLE_NAME);
    }
    const bool showUnpaid = m_env->terminalConfig.get().is_show_non_paid_orders;

    const auto rows = AsyncSQLQuery::select<SqlOrder>(kOrdersSql, queryBinds(shiftUuid, showUnpaid));
    return continueIn(
        this, rows, [this](const QList<SqlOrder> &fresh) { merge(fresh); },
        [](const AppException &e) {
            if (DbDamageMark::shouldLogRepeatedFailure(e))
                VX_WARNING("[VMODEL][ORDER] op=load status=error msg=" << e.message()
                                                                       << " desc=" << e.description());
        });
}
