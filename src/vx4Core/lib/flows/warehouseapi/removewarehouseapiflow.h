#pragma once

#include "flows/iflow.h"

// Withdraws a warehouse document: a document the server knows (by its id) is
// queued for deletion; the queued requests of one it has never seen are
// dropped instead.
class RemoveWarehouseApiFlow : public IFlow
{
public:
    RemoveWarehouseApiFlow(AppEnv *env, AppServices services, QJsonObject args);
    QFuture<QList<QJSValue>> run() override;

private:
    qint64 m_id;
    QString m_uuid;
    QString m_tableName;
};
