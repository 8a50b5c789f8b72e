#include "entities/tap.h"

#include "entities/rowreader.h"

const QString Tap::TABLE_NAME = QStringLiteral("tap");

Tap::Tap(QSqlQuery query)
{
    if (query.first())
        fromQuery(query);
}

void Tap::fromQuery(const QSqlQuery &query)
{
    const RowReader row(query);
    id = row["id"].toString();
    name = row["name"].toString();
    created_by = row["created_by"].toInt();
    created_at = row["created_at"].toLongLong();
    updated_at = row["updated_at"].toLongLong();
    deleted_at = row["deleted_at"].toLongLong();
}

QStringList Tap::columns() const
{
    return {QStringLiteral("id"),         QStringLiteral("name"),
            QStringLiteral("created_by"), QStringLiteral("created_at"),
            QStringLiteral("updated_at"), QStringLiteral("deleted_at")};
}

QString Tap::sqlValues() const
{
    const QStringList values = {sqlValue(id),
                                quoted(name), // a name is never NULL
                                QString::number(created_by),
                                QString::number(created_at),
                                QString::number(updated_at),
                                sqlValue(deleted_at)};
    return QLatin1Char('(') + values.join(QLatin1String(", ")) + QLatin1Char(')');
}

QVariantList Tap::sqlBindValues() const
{
    return {bindValue(id), bindText(name), qint64(created_by), qint64(created_at),
            qint64(updated_at), bindValue(deleted_at)};
}

QJsonObject Tap::toJson() const
{
    return {{QStringLiteral("id"), jsonValue(id)},
            {QStringLiteral("name"), name},
            {QStringLiteral("created_by"), created_by},
            {QStringLiteral("created_at"), created_at},
            {QStringLiteral("updated_at"), updated_at},
            {QStringLiteral("deleted_at"), jsonValue(deleted_at)}};
}

void Tap::fromJson(const QJsonObject &json)
{
    id = json.value(QLatin1String("id")).toString();
    name = json.value(QLatin1String("name")).toString();
    created_by = json.value(QLatin1String("created_by")).toInt();
    created_at = json.value(QLatin1String("created_at")).toInteger();
    updated_at = json.value(QLatin1String("updated_at")).toInteger();
    deleted_at = json.value(QLatin1String("deleted_at")).toInteger();
}
