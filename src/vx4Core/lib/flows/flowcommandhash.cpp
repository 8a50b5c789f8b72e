#include "flowcommandhash.h"

#include <QVariant>

void FlowCommandHash::fromQuery(const QSqlQuery &query)
{
    id = query.value(QStringLiteral("id")).toLongLong();
    flow_name = query.value(QStringLiteral("flow_name")).toString();
    command_name = query.value(QStringLiteral("command_name")).toString();
    entity_uuid = query.value(QStringLiteral("entity_uuid")).toString();
    flow_args = query.value(QStringLiteral("flow_args")).toString();
    is_finished = query.value(QStringLiteral("is_finished")).toBool();
    error_message = query.value(QStringLiteral("error_message")).toString();
    error_description = query.value(QStringLiteral("error_description")).toString();
}
