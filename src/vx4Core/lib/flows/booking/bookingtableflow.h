#pragma once

#include "entities/order.h"
#include "entities/tablebooking.h"
#include "flows/iflow.h"

#include <QJsonArray>

class BackSyncDBService;

// Creates a table booking (with its order outside any shift and its links to
// tables) or changes one, sends it to the server's "/orders" and, once the
// server has accepted, stores the links, the booking and the order.
class BookingTableFlow : public IFlow
{
public:
    BookingTableFlow(AppEnv *env, AppServices services, QJsonObject args);
    QFuture<QList<QJSValue>> run() override;

    // Order seconds as the server reads them: UTC plus three hours, no zone.
    static QString serverDateTime(qint64 seconds);

private:
    void prepareAndSend();
    QList<QJSValue> save(FlowFrame &frame);
    // The request's links: the stored link of a table kept, a new one made
    // from the element for any other table, in the order given.
    QJsonArray buildTableLinks(int userId) const;
    // The stored booking of the flow's uuid and its order; either missing
    // refuses the flow.
    TableBooking readStoredBooking() const;
    Order readStoredOrder(const TableBooking &booking) const;
    // Sets what the arguments give on the booking and its order.
    void applyChange(TableBooking &booking, Order &order) const;

    BackSyncDBService *m_backSync; // not owned
    QJsonArray m_tableUuids;
    int m_numberGuests;
    QString m_startAt;
    QString m_endAt;
    int m_minOrderAmount;
    QString m_clientUuid;
    QString m_phoneNumber;
    QString m_guestName;
    QString m_comment;
    bool m_isAdvance;
    bool m_isPrepayment;
    QString m_uuid; // empty: a new booking

    // Built by prepareAndSend(), written by save().
    TableBooking m_booking;
    Order m_order;
    QJsonArray m_links;
    bool m_wasDeleted = false; // the changed booking was deleted before the run
};
