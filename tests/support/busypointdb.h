#pragma once

#include <QSqlDatabase>
#include <QString>

// Fills a migrated point database with the history of a busy point, for
// benchmarks: general shifts (the last one open and current), orders spread
// over them, one receipt per order and the receipt items spread evenly over
// the receipts. Statuses, payment, work and deletion marks vary from row to
// row so every filter of the queue has something to leave out.
struct BusyPointShape {
    int shifts = 60;
    int orders = 50000;
    int receiptItems = 400000;
    int currentShiftOrders = 300; // the newest orders, all in the current shift
};

namespace BusyPoint {
QString shiftUuid(int shift);     // "shift-<n>", n from 0
QString currentShiftUuid(const BusyPointShape &shape = {});
QString orderUuid(int order);     // "order-<n>"; orders 0.. belong to the current shift
QString receiptUuid(int order);   // the one receipt of that order
QString receiptItemUuid(int item); // "item-<n>"; item n is on receipt n * orders / items
int itemsPerOrder(const BusyPointShape &shape = {});

// Inserts everything in one transaction; false (with a warning) on failure.
bool fill(QSqlDatabase db, const BusyPointShape &shape = {});
}
