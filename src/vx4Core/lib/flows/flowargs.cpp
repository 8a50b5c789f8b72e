#include "flowargs.h"

#include "shared/exceptions.h"

#include <QObject>
#include <QRegularExpression>

int FlowArgs::integer(const QString &key, int defaultValue) const
{
    return m_args.value(key).toInt(defaultValue);
}

qint64 FlowArgs::integer64(const QString &key, qint64 defaultValue) const
{
    return m_args.value(key).toInteger(defaultValue);
}

double FlowArgs::number(const QString &key, double defaultValue) const
{
    return m_args.value(key).toDouble(defaultValue);
}

QString FlowArgs::text(const QString &key, const QString &defaultValue) const
{
    return m_args.value(key).toString(defaultValue);
}

bool FlowArgs::boolean(const QString &key, bool defaultValue) const
{
    return m_args.value(key).toBool(defaultValue);
}

QJsonArray FlowArgs::array(const QString &key) const
{
    return m_args.value(key).toArray();
}

QJsonObject FlowArgs::object(const QString &key) const
{
    return m_args.value(key).toObject();
}

QString FlowArgs::uuid(const QString &key) const
{
    const QString value = text(key);
    if (value.isEmpty() || isId(value))
        return value;
    throw TextException(QObject::tr("Неверный идентификатор"), key);
}

bool FlowArgs::isId(const QString &text)
{
    static const QRegularExpression shape(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_-]{1,64}")));
    return shape.match(text).hasMatch();
}
