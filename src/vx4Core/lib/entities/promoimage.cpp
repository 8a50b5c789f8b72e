#include "entities/promoimage.h"

#include "entities/rowreader.h"

#include <QJsonDocument>

const QString PromoImage::TABLE_NAME = QStringLiteral("promo_image");

void PromoImage::fromQuery(const QSqlQuery &query)
{
    const RowReader row(query);
    uuid = row["uuid"].toString();
    name = row["name"].toString();
    is_active = row["is_active"].toBool();
    image = row["image"].toString();
    is_order_screen = row["is_order_screen"].toBool();
    is_queue = row["is_queue"].toBool();
    start_at = row["start_at"].toDateTime();
    end_at = row["end_at"].toDateTime();
    // Empty, unparsable text or an array leaves no restriction.
    schedule = QJsonDocument::fromJson(row["schedule"].toByteArray()).object();
    created_by = row["created_by"].toInt();
    created_at = row["created_at"].toDateTime();
    updated_at = row["updated_at"].toDateTime();
    deleted_at = row["deleted_at"].toDateTime();
    timeout = row["timeout"].toInt();
}

QJsonObject PromoImage::toJson() const
{
    const auto time = [](const QDateTime &value) {
        return value.isNull() ? QString() : value.toString(Qt::ISODate);
    };
    return {{QStringLiteral("uuid"), uuid},
            {QStringLiteral("name"), name},
            {QStringLiteral("is_active"), is_active},
            {QStringLiteral("image"), image},
            {QStringLiteral("is_order_screen"), is_order_screen},
            {QStringLiteral("is_queue"), is_queue},
            {QStringLiteral("start_at"), time(start_at)},
            {QStringLiteral("end_at"), time(end_at)},
            {QStringLiteral("schedule"), schedule},
            {QStringLiteral("created_by"), created_by},
            {QStringLiteral("created_at"), time(created_at)},
            {QStringLiteral("updated_at"), time(updated_at)},
            {QStringLiteral("deleted_at"), time(deleted_at)},
            {QStringLiteral("timeout"), timeout}};
}
