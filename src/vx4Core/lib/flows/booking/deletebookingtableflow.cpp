#include "deletebookingtableflow.h"

#include "entities/order.h"
#include "entities/receipt.h"
#include "entities/receiptitem.h"
#include "entities/tablebooking.h"
#include "entities/tablebookingtotable.h"
#include "flows/booking/bookingrequest.h"
#include "flows/boundinsert.h"
#include "flows/flowfactory.h"
#include "logic/orderlogic.h"
#include "logic/tablebookinglogic.h"
#include "services/syncdb/backsyncdbservice.h"
#include "shared/exceptions.h"

#include <QDateTime>
#include <QObject>

VX_REGISTER_FLOW("delete_booking_table_flow", DeleteBookingTableFlow)

namespace {
struct BookingWithOrder
{
    TableBooking booking;
    Order order;
};

// The booking and its order; either missing is refused, nothing sent.
BookingWithOrder readBookingToDelete(const QString &uuid)
{
    BookingWithOrder found;
    found.booking = TableBookingLogic(uuid).tableBooking().result();
    found.order = OrderLogic(found.booking.order_uuid).order().result();
    if (found.booking.uuid.isEmpty() || found.order.uuid.isEmpty())
        throw TextException(QObject::tr("Не удалось удалить бронирование"),
                            found.booking.uuid.isEmpty() ? QObject::tr("Не найдено бронирование")
                                                         : QObject::tr("Не найден заказ"));
    return found;
}
}

DeleteBookingTableFlow::DeleteBookingTableFlow(AppEnv *env, AppServices services, QJsonObject args)
    : IChangeOrder(env, services, std::move(args), QStringLiteral("delete_booking_table_flow")),
      m_backSync(services.backSyncDBService),
      m_uuid(m_args.text(QStringLiteral("uuid")))
{
}

QFuture<QList<QJSValue>> DeleteBookingTableFlow::run()
{
    return BookingRequest::run(
        m_env, VX_FLOW_SITE(), "[FLOW][DELETEBOOKINGTABLE]", [this] { checkAndSend(); },
        [this](FlowFrame &frame) { return markDeleted(frame); });
}

void DeleteBookingTableFlow::checkAndSend()
{
    const BookingWithOrder found = readBookingToDelete(m_uuid);
    QJsonObject body = found.order.toJson();
    body.insert(QStringLiteral("type_operation"), QStringLiteral("delete"));
    // The answer carries nothing the point keeps; a refusal throws.
    m_backSync->httpRequestFuture(QJsonObject{{QStringLiteral("orders"), body}}).result();
}

QList<QJSValue> DeleteBookingTableFlow::markDeleted(FlowFrame &frame)
{
    // Read again inside the transaction: the server was asked without one.
    BookingWithOrder found = readBookingToDelete(m_uuid);
    const QString now = SyncEntityV3::now();

    found.booking.set_deleted_at(now);
    found.booking.set_updated_at(now);
    BoundInsert::insert(frame, found.booking);

    QList<TableBookingToTable> links = TableBookingLogic(m_uuid).tableBookingsToTable().result();
    for (TableBookingToTable &link : links) {
        link.set_deleted_at(now);
        link.set_updated_at(now);
    }
    BoundInsert::insert(frame, links);

    markOrderContentDeleted(frame, found.order.uuid);

    // An order already opened into a shift lives on as a working order.
    if (found.order.shift_uuid.isEmpty()) {
        const qint64 seconds = QDateTime::currentSecsSinceEpoch();
        found.order.set_deleted_at(seconds);
        found.order.set_updated_at(seconds);
        BoundInsert::insert(frame, found.order);
    }

    frame.changed({Order::TABLE_NAME, TableBooking::TABLE_NAME, Receipt::TABLE_NAME,
                   ReceiptItem::TABLE_NAME});
    return QList<QJSValue>();
}
