#include "ichangeorder.h"

#include "appcore/appenv.h"
#include "constants/orderconstants.h"
#include "entities/receipt.h"
#include "entities/receiptitem.h"
#include "flows/boundinsert.h"
#include "shared/asyncsqlquery.h"

#include <QDateTime>
#include <QRegularExpression>

QString IChangeOrder::nextOrderNumber(const QString &policy, const QString &shiftUuid)
{
    using namespace OrderNumberingPolicy;
    const bool withDeleted = policy == SHIFT_WITH_DELETED || policy == POINT_WITH_DELETED
                             || policy == LOOP_100_WITH_DELETED;
    const bool perShift = policy == SHIFT_WITH_DELETED || policy == SHIFT_WITHOUT_DELETED;
    const bool loop = policy == LOOP_100_WITH_DELETED || policy == LOOP_100_WITHOUT_DELETED;

    QString sql = QStringLiteral("SELECT number FROM `order` WHERE number IS NOT NULL");
    SqlBinds binds;
    if (!withDeleted)
        sql += QStringLiteral(" AND deleted_at IS NULL");
    if (perShift) {
        sql += QStringLiteral(" AND shift_uuid = :shift");
        // No shift matches like the empty uuid, not like NULL.
        binds.append({QStringLiteral(":shift"), shiftUuid.isNull() ? QStringLiteral("") : shiftUuid});
    }
    // Orders carry their creation time in whole seconds: of the orders made
    // in the same second the highest number is the last one drawn, so the
    // next order never repeats it.
    sql += QStringLiteral(" ORDER BY created_at DESC, CAST(number AS INTEGER) DESC LIMIT 1");

    QSqlQuery query = AsyncSQLQuery::runQuery(sql, binds);
    const QString last = AsyncSQLQuery::nextRow(query) ? query.value(0).toString() : QStringLiteral("0");
    static const QRegularExpression notDigit(QStringLiteral("[^0-9]"));
    const qint64 value = QString(last).remove(notDigit).toLongLong(); // 0 when nothing is left
    if (loop && value >= 100)
        return QStringLiteral("1");
    return QString::number(value + 1);
}

QString IChangeOrder::nextOrderNumber() const
{
    return nextOrderNumber(m_env->pointConfig.get().type_numbering_orders,
                           m_env->generalShift.get().uuid);
}

void IChangeOrder::markOrderContentDeleted(FlowFrame &frame, const QString &orderUuid) const
{
    const QList<Receipt> found =
        AsyncSQLQuery::select<Receipt>(
            QStringLiteral("SELECT r.* FROM receipt r WHERE r.order_uuid = :order "
                           "AND r.deleted_at IS NULL AND r.is_paid = 0 "
                           "AND (r.shift_uuid IS NULL OR r.shift_uuid = '')"),
            {{QStringLiteral(":order"), orderUuid}})
            .result();

    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QList<Receipt> receipts;
    QList<ReceiptItem> items;
    for (Receipt receipt : found) {
        const QList<ReceiptItem> live =
            AsyncSQLQuery::select<ReceiptItem>(
                QStringLiteral("SELECT ri.* FROM receipt_item ri "
                               "WHERE ri.receipt_uuid = :receipt AND ri.deleted_at IS NULL"),
                {{QStringLiteral(":receipt"), receipt.uuid}})
                .result();
        for (ReceiptItem item : live) {
            item.set_deleted_at(now);
            item.set_updated_at(now);
            items.append(item);
        }
        receipt.set_deleted_at(now);
        receipt.set_updated_at(now);
        receipts.append(receipt);
    }

    // The journal rows join the flow's transaction: a rollback takes them
    // back together with the rows, and a failed journal write fails the flow.
    // Nothing to clear writes nothing, not even an empty announcement.
    if (receipts.isEmpty())
        return;
    if (!items.isEmpty()) {
        BoundInsert::insert(frame, items);
        frame.journal(items);
        frame.changed(ReceiptItem::TABLE_NAME);
    }
    BoundInsert::insert(frame, receipts);
    frame.journal(receipts);
    frame.changed(Receipt::TABLE_NAME);
}
