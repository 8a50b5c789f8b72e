#include "logic/receiptpaymentlogic.h"

#include "logic/logicsql.h"
#include "shared/asyncsqlquery.h"

QFuture<ReceiptPayment> ReceiptPaymentLogic::receiptPayment() const
{
    static const QString sql =
        QStringLiteral("SELECT rp.* FROM receipt_payment rp WHERE rp.uuid = :uuid");
    return AsyncSQLQuery::selectOne<ReceiptPayment>(sql, {{QStringLiteral(":uuid"), LogicSql::text(m_uuid)}});
}

QFuture<QList<ReceiptPayment>> ReceiptPaymentLogic::receiptPayments() const
{
    static const QString sql =
        QStringLiteral("SELECT rp.* FROM receipt_payment rp WHERE rp.deleted_at IS NULL");
    return AsyncSQLQuery::select<ReceiptPayment>(sql);
}

QFuture<QList<ReceiptPayment>> ReceiptPaymentLogic::byReceipt(QString receiptUuid) const
{
    static const QString sql = QStringLiteral(
        "SELECT rp.* FROM receipt_payment rp WHERE rp.deleted_at IS NULL "
        "AND rp.receipt_uuid = :receipt_uuid");
    return AsyncSQLQuery::select<ReceiptPayment>(
        sql, {{QStringLiteral(":receipt_uuid"), LogicSql::text(receiptUuid)}});
}

QFuture<QList<ReceiptPayment>> ReceiptPaymentLogic::listByReceipts(QList<QString> receiptUuids) const
{
    // One positional value per uuid; an empty list still asks for the empty
    // uuid, as the joined list ('') would.
    if (receiptUuids.isEmpty())
        receiptUuids.append(QString());
    QStringList marks;
    SqlBinds binds;
    for (const QString &uuid : receiptUuids) {
        marks.append(QStringLiteral("?"));
        binds.append({QString(), LogicSql::text(uuid)});
    }
    const QString sql = QStringLiteral(
        "SELECT rp.* FROM receipt_payment rp "
        "LEFT JOIN payment_type pt ON pt.id = rp.payment_type_id "
        "WHERE rp.receipt_uuid IN (%1) AND rp.deleted_at IS NULL").arg(marks.join(QLatin1Char(',')));
    return AsyncSQLQuery::select<ReceiptPayment>(sql, binds);
}
