#pragma once

#include <QFuture>
#include <QString>
#include <QStringList>

// The deletion statements of the hourly rotation over the point database:
// old orders and what hangs on them, soft-deleted rows, rows whose parent is
// gone and soft-deleted devices. Stateless; every statement runs through
// AsyncSQLQuery, so on a worker it runs at once on that thread's connection.
// Only day counts (integers) and fixed table names go into the statements.
//
// The operations that log their own failure finish normally after logging it;
// the others hand the DBException on in the returned future.
class RotationRepo
{
public:
    static QFuture<void> removeOldOrders(int days);
    static QFuture<void> removeOldShiftTransactions(int days);
    static QFuture<void> removeOldReceipts(int days);
    static QFuture<void> removeOldReceiptItems(int days);
    static QFuture<void> removeOldReceiptPayments(int days);
    static QFuture<void> removeOldReceiptFiscals(int days);
    static QFuture<void> removeOldClients();
    static QFuture<void> removeOldShiftAmounts(int days);
    static QFuture<void> removeOldReceiptManuals(int days);
    static QFuture<void> removeOldReceiptManualItems(int days);
    static QFuture<void> removeOldKegs();
    static QFuture<void> removeOldTaps();
    static QFuture<void> removeOldKegActions(int days);
    // Walks the device tables on the global pool; stops at the first table
    // that fails, logs it and fails.
    static QFuture<void> removeDeletedDevices();
    static QFuture<void> removeOldMaxLogs();
    static QFuture<void> removeOldReceiptItemRecipeChanges();
    static QFuture<void> removeAllKegs();
    static QFuture<void> removeAllTaps();

    // "kkt", "printer", "scanner", "scale", "acquiring", "order_screen_app".
    static const QStringList &deviceTables();
};
