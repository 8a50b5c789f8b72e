#include "entities/order.h"

const QString Order::TABLE_NAME = QStringLiteral("order");

bool Order::isSame(const Order &other) const
{
    return id == other.id && uuid == other.uuid && number == other.number
        && shift_uuid == other.shift_uuid && created_at == other.created_at
        && closed_at == other.closed_at && deleted_at == other.deleted_at
        && created_by == other.created_by && discount_id == other.discount_id
        && discount_base_percent == other.discount_base_percent
        && discount_base_sum == other.discount_base_sum && client_uuid == other.client_uuid
        && comment == other.comment && table_uuid == other.table_uuid
        && number_guests == other.number_guests && is_paid == other.is_paid
        && is_closed == other.is_closed && is_shipped == other.is_shipped
        && is_delivery == other.is_delivery && is_printed_predcheck == other.is_printed_predcheck
        && status == other.status && source == other.source && source_type == other.source_type;
}

bool Order::operator==(const Order &other) const
{
    return updated_at == other.updated_at && isSame(other);
}
