#pragma once

#include "entities/nplusonetoclient.h"

#include <QFuture>
#include <QList>
#include <QMap>

// Reads the clients' live counters of N+1 promotions. Counters name their
// promotion by uuid; callers know promotions by discount id.
class NPlusOneToClientLogic
{
public:
    // No method reads the key: every method takes the client uuid.
    explicit NPlusOneToClientLogic(const QString &uuid) : m_uuid(uuid) {}

    // The client's counter of the discount with `discountId`; a counter whose
    // discount row is missing is never found. No row: an empty uuid.
    QFuture<NPlusOneToClient> byDiscountAndClient(int discountId, const QString &clientUuid) const;
    // Every live counter of the client, with or without a discount row.
    QFuture<QList<NPlusOneToClient>> listByClient(const QString &clientUuid) const;
    // Remaining quantity by discount id (0 for a counter without a discount
    // row); of two counters of one discount the later row wins.
    QFuture<QMap<int, double>> nPlusOneToClientByClient(const QString &clientUuid) const;

private:
    QString m_uuid;
};
