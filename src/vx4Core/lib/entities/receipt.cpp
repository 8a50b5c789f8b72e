#include "entities/receipt.h"

const QString Receipt::TABLE_NAME = QStringLiteral("receipt");

bool Receipt::isSame(const Receipt &other) const
{
    return id == other.id && uuid == other.uuid && legal_entity_uuid == other.legal_entity_uuid
        && taxation == other.taxation && shift_uuid == other.shift_uuid
        && order_uuid == other.order_uuid && return_uuid == other.return_uuid
        && created_at == other.created_at && closed_at == other.closed_at
        && deleted_at == other.deleted_at && total_amount == other.total_amount
        && reset_amount == other.reset_amount && created_by == other.created_by
        && discount_base_sum == other.discount_base_sum
        && discount_base_percent == other.discount_base_percent
        && discount_amount == other.discount_amount && discount_id == other.discount_id
        && is_paid == other.is_paid && type == other.type && is_printed == other.is_printed
        && is_fiscal == other.is_fiscal && waiting_correction == other.waiting_correction;
}

bool Receipt::operator==(const Receipt &other) const
{
    return uuid == other.uuid && updated_at == other.updated_at;
}
