#pragma once

#include "entities/client.h"
#include "entities/discount.h"

#include <QFuture>
#include <QList>
#include <QString>

// Reads the point's loyalty clients.
class ClientLogic
{
public:
    explicit ClientLogic(const QString &uuid) : m_uuid(uuid) {}

    // The client, inactive or deleted too; an empty uuid when it is not stored.
    QFuture<Client> client() const;
    // The first active, live client with this card or telephone number.
    // Does not use the key.
    QFuture<Client> clientByNumber(const QString &number) const;
    // Every live client, inactive ones included. Does not use the key.
    QFuture<QList<Client>> clients() const;
    QFuture<Discount> discount() const;

private:
    QString m_uuid;
};
