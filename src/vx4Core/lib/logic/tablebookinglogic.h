#pragma once

#include "entities/tablebooking.h"
#include "entities/tablebookingtotable.h"

#include <QFuture>
#include <QList>
#include <QString>

// Reads a table booking and the tables it holds.
class TableBookingLogic
{
public:
    explicit TableBookingLogic(const QString &uuid) : m_uuid(uuid) {}

    // The booking, deleted or not; no row gives an invalid TableBooking.
    QFuture<TableBooking> tableBooking() const;
    // Its live table rows, in the database's order: callers that take one
    // table take the first.
    QFuture<QList<TableBookingToTable>> tableBookingsToTable() const;

private:
    QString m_uuid;
};
