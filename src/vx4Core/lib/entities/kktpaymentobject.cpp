#include "entities/kktpaymentobject.h"

#include "entities/rowreader.h"

const QString KktPaymentObject::TABLE_NAME = QStringLiteral("kkt_payment_object");

void KktPaymentObject::fromQuery(const QSqlQuery &query)
{
    const RowReader row(query);
    id = row["id"].toInt();
    system_code = row["system_code"].toInt();
    system_name = row["system_name"].toString();
    name = row["name"].toString();
    created_at = row["created_at"].toULongLong();
    updated_at = row["updated_at"].toULongLong();
}
