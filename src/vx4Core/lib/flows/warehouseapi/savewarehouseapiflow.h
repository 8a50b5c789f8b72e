#pragma once

#include "flows/iflow.h"

#include <QJsonValue>
#include <optional>

// Queues a warehouse document (write-off, invoice, inventory) for the server
// after checking its dates against the closing date of financial
// transactions: a document the server knows by its id is updated, any other
// created.
class SaveWarehouseApiFlow : public IFlow
{
public:
    SaveWarehouseApiFlow(AppEnv *env, AppServices services, QJsonObject args);
    QFuture<QList<QJSValue>> run() override;

    // "yyyy-MM-dd hh:mm:ss" in local time as seconds; nullopt when the text
    // is missing or not in that form.
    static std::optional<qint64> localMoment(const QJsonValue &text);

private:
    QJsonObject m_document;
    QString m_tableName;
};
