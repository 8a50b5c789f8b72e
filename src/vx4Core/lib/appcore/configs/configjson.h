#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <cmath>
#include <limits>

// The reading rules of the configuration records: a stored value is taken
// only when its JSON type fits the field; anything else (missing, null,
// another type, a fraction) gives the field's absent value.
namespace ConfigJson {

inline int readInt(const QJsonObject &json, const QString &key, int absent)
{
    const QJsonValue value = json.value(key);
    if (!value.isDouble())
        return absent;
    const double number = value.toDouble();
    if (std::trunc(number) != number || number < std::numeric_limits<int>::min()
        || number > std::numeric_limits<int>::max())
        return absent;
    return int(number);
}

inline bool readBool(const QJsonObject &json, const QString &key, bool absent)
{
    const QJsonValue value = json.value(key);
    return value.isBool() ? value.toBool() : absent;
}

inline QString readString(const QJsonObject &json, const QString &key,
                          const QString &absent = QString())
{
    const QJsonValue value = json.value(key);
    return value.isString() ? value.toString() : absent;
}

inline QJsonArray readArray(const QJsonObject &json, const QString &key)
{
    return json.value(key).toArray();
}

inline QJsonObject readObject(const QJsonObject &json, const QString &key)
{
    return json.value(key).toObject();
}

}
