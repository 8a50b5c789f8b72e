#include "bookingtableflow.h"

#include "appcore/appenv.h"
#include "constants/orderconstants.h"
#include "entities/tablebookingtotable.h"
#include "flows/booking/bookingrequest.h"
#include "flows/boundinsert.h"
#include "flows/flowfactory.h"
#include "logic/orderlogic.h"
#include "logic/orderstatuslogic.h"
#include "logic/tablebookinglogic.h"
#include "services/syncdb/backsyncdbservice.h"
#include "shared/exceptions.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QUuid>

VX_REGISTER_FLOW("booking_table_flow", BookingTableFlow)

namespace {
const QString kTableUuid = QStringLiteral("table_uuid");

QString newBookingUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}
}

BookingTableFlow::BookingTableFlow(AppEnv *env, AppServices services, QJsonObject args)
    : IFlow(env, services, std::move(args), QString()),
      m_backSync(services.backSyncDBService)
{
    const FlowArgs booking(m_args.object(QStringLiteral("booking")));
    m_tableUuids = booking.array(QStringLiteral("table_uuids"));
    // A decimal text; a JSON number reads as no guests.
    m_numberGuests = booking.text(QStringLiteral("number_guests")).toInt(nullptr, 10);
    m_startAt = booking.text(QStringLiteral("start_at"));
    m_endAt = booking.text(QStringLiteral("end_at"));
    m_minOrderAmount = booking.integer(QStringLiteral("min_order_amount"));
    m_clientUuid = booking.text(QStringLiteral("client_uuid"));
    m_phoneNumber = booking.text(QStringLiteral("phone_number"));
    m_guestName = booking.text(QStringLiteral("name"));
    m_comment = booking.text(QStringLiteral("comment"));
    m_isAdvance = booking.boolean(QStringLiteral("is_advance"));
    m_isPrepayment = booking.boolean(QStringLiteral("is_prepayment"));
    m_uuid = booking.text(QStringLiteral("uuid"));
}

QString BookingTableFlow::serverDateTime(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds + 3 * 3600, Qt::UTC)
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QFuture<QList<QJSValue>> BookingTableFlow::run()
{
    return BookingRequest::run(
        m_env, VX_FLOW_SITE(), "[FLOW][BOOKINGTABLE]", [this] { prepareAndSend(); },
        [this](FlowFrame &frame) { return save(frame); });
}

void BookingTableFlow::prepareAndSend()
{
    const bool isNew = m_uuid.isEmpty();
    const int userId = m_env->currentUser.get().id;

    TableBooking booking;
    Order order;
    if (!isNew) {
        // A change of a booking that is not stored would send the server a
        // patch of nothing.
        booking = readStoredBooking();
        order = readStoredOrder(booking);
        m_wasDeleted = !booking.deleted_at.isEmpty();
    } else {
        booking.set_uuid(newBookingUuid());
        booking.set_created_by(userId);
        booking.set_created_at(SyncEntityV3::now());
        order.set_uuid(newBookingUuid());
        order.set_created_at(QDateTime::currentSecsSinceEpoch());
        order.set_created_by(userId);
        booking.set_order_uuid(order.uuid);
    }
    applyChange(booking, order);

    m_booking = booking;
    m_order = order;
    m_links = buildTableLinks(userId);

    QJsonObject body = order.toJson();
    body.insert(QStringLiteral("created_at"), serverDateTime(order.created_at));
    body.insert(QStringLiteral("updated_at"), serverDateTime(order.updated_at));
    QJsonObject bookingJson = booking.toJson();
    bookingJson.insert(QStringLiteral("tableBookingToTables"), m_links);
    body.insert(QStringLiteral("tableBooking"), bookingJson);
    body.insert(QStringLiteral("type_operation"),
                isNew ? QStringLiteral("post") : QStringLiteral("patch"));

    // The answer carries nothing the point keeps; a refusal throws.
    m_backSync->httpRequestFuture(QJsonObject{{QStringLiteral("orders"), body}}).result();
}

TableBooking BookingTableFlow::readStoredBooking() const
{
    const TableBooking booking = TableBookingLogic(m_uuid).tableBooking().result();
    if (booking.uuid.isEmpty())
        throw TextException(QObject::tr("Не удалось сохранить бронирование"),
                            QObject::tr("Не найдено бронирование"));
    return booking;
}

Order BookingTableFlow::readStoredOrder(const TableBooking &booking) const
{
    const Order order = OrderLogic(booking.order_uuid).order().result();
    if (order.uuid.isEmpty())
        throw TextException(QObject::tr("Не удалось сохранить бронирование"),
                            QObject::tr("Не найден заказ"));
    return order;
}

void BookingTableFlow::applyChange(TableBooking &booking, Order &order) const
{
    booking.set_updated_at(SyncEntityV3::now());
    booking.set_number_guests(m_numberGuests);
    booking.set_start_at(m_startAt);
    booking.set_end_at(m_endAt);
    booking.set_min_order_amount(m_minOrderAmount);
    booking.set_phone_number(m_phoneNumber);
    booking.set_name(m_guestName);
    booking.set_comment(m_comment);

    order.set_status(OrderStatusLogic(QString()).firstActive().result());
    order.set_number_guests(m_numberGuests);
    order.set_comment(m_comment);
    order.set_client_uuid(m_clientUuid);
    order.set_source(OrderDefault::LOCAL);
    order.set_source_type(OrderDefault::SELF);
    order.set_updated_at(QDateTime::currentSecsSinceEpoch());
}

QJsonArray BookingTableFlow::buildTableLinks(int userId) const
{
    QHash<QString, TableBookingToTable> stored;
    if (!m_uuid.isEmpty()) {
        const QList<TableBookingToTable> links =
            TableBookingLogic(m_uuid).tableBookingsToTable().result();
        for (const TableBookingToTable &link : links)
            stored.insert(link.table_uuid, link);
    }

    const QString now = SyncEntityV3::now();
    QJsonArray result;
    for (const QJsonValue &value : m_tableUuids) {
        QJsonObject element = value.toObject();
        const QString table = element.value(kTableUuid).toString();
        const auto found = stored.constFind(table);
        if (found != stored.constEnd()) {
            result.append(found->toJson());
            continue;
        }
        element.insert(QStringLiteral("uuid"), newBookingUuid());
        element.insert(QStringLiteral("created_by"), userId);
        element.insert(QStringLiteral("table_booking_uuid"), m_booking.uuid);
        element.insert(kTableUuid, table);
        element.insert(QStringLiteral("created_at"), now);
        element.insert(QStringLiteral("updated_at"), now);
        result.append(element);
    }
    return result;
}

QList<QJSValue> BookingTableFlow::save(FlowFrame &frame)
{
    if (!m_uuid.isEmpty()) {
        // The change goes onto the booking and order as stored now: another
        // flow may have opened the order into a shift, or deleted the
        // booking, while the server was asked.
        TableBooking booking = readStoredBooking();
        if (!m_wasDeleted && !booking.deleted_at.isEmpty())
            throw TextException(QObject::tr("Не удалось сохранить бронирование"),
                                QObject::tr("Не найдено бронирование"));
        Order order = readStoredOrder(booking);
        applyChange(booking, order);
        m_booking = booking;
        m_order = order;
    }

    // Read again inside the transaction: the server was asked without one.
    QList<TableBookingToTable> stored;
    if (!m_uuid.isEmpty())
        stored = TableBookingLogic(m_uuid).tableBookingsToTable().result();
    QSet<QString> storedTables;
    for (const TableBookingToTable &link : std::as_const(stored))
        storedTables.insert(link.table_uuid);

    QSet<QString> kept;
    for (const QJsonValue &value : std::as_const(m_links)) {
        const QJsonObject element = value.toObject();
        const QString table = element.value(kTableUuid).toString();
        if (storedTables.contains(table)) {
            kept.insert(table);
            continue;
        }
        TableBookingToTable link;
        link.fromJson(element);
        BoundInsert::insert(frame, link);
    }

    const QString now = SyncEntityV3::now();
    for (TableBookingToTable link : std::as_const(stored)) {
        if (kept.contains(link.table_uuid))
            continue;
        link.set_deleted_at(now);
        link.set_updated_at(now);
        BoundInsert::insert(frame, link);
    }

    BoundInsert::insert(frame, m_booking);
    BoundInsert::insert(frame, m_order);

    frame.changed({Order::TABLE_NAME, TableBooking::TABLE_NAME, TableBookingToTable::TABLE_NAME});
    if (m_isAdvance || m_isPrepayment) {
        AppEnv *env = m_env;
        const Order order = m_order;
        frame.afterCommit([env, order] { env->selectedOrder.set(order); });
    }
    return QList<QJSValue>();
}
