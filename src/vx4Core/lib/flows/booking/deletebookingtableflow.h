#pragma once

#include "flows/ichangeorder.h"

class BackSyncDBService;

// Deletes a table booking: asks the server to delete its order and, once the
// server has accepted, soft-deletes the booking, its table links, the
// order's open content and the order itself while it belongs to no shift.
class DeleteBookingTableFlow : public IChangeOrder
{
public:
    DeleteBookingTableFlow(AppEnv *env, AppServices services, QJsonObject args);
    QFuture<QList<QJSValue>> run() override;

private:
    void checkAndSend();
    QList<QJSValue> markDeleted(FlowFrame &frame);

    BackSyncDBService *m_backSync; // not owned
    QString m_uuid;
};
