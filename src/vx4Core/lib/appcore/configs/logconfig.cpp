#include "logconfig.h"

#include "appcore/configs/configjson.h"

using namespace ConfigJson;

namespace {
constexpr int kDefaultPeriodMs = 30000;
}

LogConfig::LogConfig(const QJsonObject &json)
    : enabled(readBool(json, QStringLiteral("enabled"), true)),
      push_lvl(readInt(json, QStringLiteral("push_lvl"), 2)),
      period_push_ms(readInt(json, QStringLiteral("period_push_ms"), kDefaultPeriodMs)),
      url(readString(json, QStringLiteral("url")))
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
