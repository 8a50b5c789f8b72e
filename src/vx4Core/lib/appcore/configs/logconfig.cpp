#include "logconfig.h"

#include <QJsonValue>
#include <cmath>
#include <limits>

namespace {
// A JSON number that is a whole 32-bit value; anything else is `fallback`.
int readInt(const QJsonValue &value, int fallback)
{
    if (!value.isDouble())
        return fallback;
    const double number = value.toDouble();
    if (std::trunc(number) != number || number < std::numeric_limits<int>::min()
        || number > std::numeric_limits<int>::max())
        return fallback;
    return int(number);
}

constexpr int kDefaultPeriodMs = 30000;
}

LogConfig::LogConfig(const QJsonObject &json)
    : enabled(json.value(QLatin1String("enabled")).isBool()
                  ? json.value(QLatin1String("enabled")).toBool()
                  : true),
      push_lvl(readInt(json.value(QLatin1String("push_lvl")), 2)),
      period_push_ms(readInt(json.value(QLatin1String("period_push_ms")), kDefaultPeriodMs)),
      url(json.value(QLatin1String("url")).toString())
{
    // A zero or negative period would make the push timer spin.
    if (period_push_ms <= 0)
        period_push_ms = kDefaultPeriodMs;
}

QString LogConfig::key() const
{
    return QStringLiteral("log-config");
}

QJsonObject LogConfig::toJson() const
{
    return {
        {QStringLiteral("enabled"), enabled},
        {QStringLiteral("push_lvl"), push_lvl},
        {QStringLiteral("period_push_ms"), period_push_ms},
        {QStringLiteral("url"), url},
    };
}
