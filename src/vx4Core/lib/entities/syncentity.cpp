#include "entities/syncentity.h"

QString SyncEntity::escape(const QString &text)
{
    QString escaped = text;
    return escaped.replace(QLatin1Char('\''), QLatin1String("''"));
}

QString SyncEntity::quoted(const QString &text)
{
    return QLatin1Char('\'') + escape(text) + QLatin1Char('\'');
}

QString SyncEntity::sqlValue(const QString &text)
{
    return text.isEmpty() ? QStringLiteral("NULL") : quoted(text);
}

QString SyncEntity::sqlValue(qint64 value)
{
    return value == 0 ? QStringLiteral("NULL") : QString::number(value);
}

QJsonValue SyncEntity::jsonValue(const QString &text)
{
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

QJsonValue SyncEntity::jsonValue(qint64 value)
{
    return value == 0 ? QJsonValue(QJsonValue::Null) : QJsonValue(value);
}

QVariant SyncEntity::bindText(const QString &text)
{
    // A null QString would bind as NULL.
    return text.isNull() ? QStringLiteral("") : text;
}

QVariant SyncEntity::bindValue(const QString &text)
{
    return text.isEmpty() ? QVariant() : QVariant(text);
}

QVariant SyncEntity::bindValue(qint64 value)
{
    return value == 0 ? QVariant() : QVariant(value);
}
