#include "entities/sync.h"

#include "entities/rowreader.h"

#include <QJsonDocument>

namespace {
[[maybe_unused]] const int registered =
    qRegisterMetaType<Sync>("Sync") + qRegisterMetaType<QList<Sync>>("QList<Sync>");
}

const QString Sync::TABLE_NAME = QStringLiteral("sync");

void Sync::fromQuery(const QSqlQuery &query)
{
    const RowReader row(query);
    id = row["id"].toLongLong();
    uuid = row["uuid"].toString();
    entity_uuid = row["entity_uuid"].toString();
    name = row["name"].toString();
    // A body that is not a JSON object reads as an empty one.
    body = QJsonDocument::fromJson(row["body"].toString().toUtf8()).object();
    is_sync = row["is_sync"].toBool();
    updated_by = row["updated_by"].toInt();
    updated_at = row["updated_at"].toLongLong();
}
