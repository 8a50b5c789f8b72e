#include "cashbalance.h"

#include <QDateTime>
#include <QJsonObject>
#include <QUuid>

CashBalance CashBalance::read(const QJsonArray &entries, const QString &shiftUuid,
                              const QString &type)
{
    CashBalance balance;
    for (const QJsonValue &entry : entries) {
        if (!entry.isObject())
            continue;
        const QJsonObject object = entry.toObject();
        const int amount = object.value(QLatin1String("amount")).toInt(0);
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        ShiftAmount row;
        row.set_uuid(QUuid::createUuid().toString(QUuid::WithoutBraces));
        row.set_shift_uuid(shiftUuid);
        row.set_legal_entity_id(object.value(QLatin1String("legal_entity_id")).toInt(0));
        row.set_amount(amount);
        row.set_created_at(now);
        row.set_updated_at(now);
        row.set_type(type);
        balance.amounts.append(row);
        // A 32-bit sum that wraps like the stored column would, without
        // signed overflow.
        balance.total = int(quint32(balance.total) + quint32(amount));
    }
    return balance;
}
