#include "logic/tablebookinglogic.h"

#include "logic/logicsql.h"
#include "shared/asyncsqlquery.h"

QFuture<TableBooking> TableBookingLogic::tableBooking() const
{
    static const QString sql =
        QStringLiteral("SELECT tb.* FROM table_booking tb WHERE tb.uuid = :uuid");
    return AsyncSQLQuery::selectOne<TableBooking>(sql, {{QStringLiteral(":uuid"), LogicSql::text(m_uuid)}});
}

QFuture<QList<TableBookingToTable>> TableBookingLogic::tableBookingsToTable() const
{
    static const QString sql = QStringLiteral(
        "SELECT * FROM table_booking_to_table WHERE table_booking_uuid = :uuid "
        "AND deleted_at IS NULL");
    return AsyncSQLQuery::select<TableBookingToTable>(sql, {{QStringLiteral(":uuid"), LogicSql::text(m_uuid)}});
}
