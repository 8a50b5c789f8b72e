#include "flowresult.h"

namespace {
// Queued signals and QVariant carry it by name.
[[maybe_unused]] const int g_flowResultType = qRegisterMetaType<FlowResult>("FlowResult");
}

bool FlowResult::isFailure() const
{
    return !m_values.isEmpty() && m_values.first().toBool();
}

QString FlowResult::first() const
{
    return m_values.isEmpty() ? QString() : m_values.at(0).toString();
}

QString FlowResult::second() const
{
    return m_values.size() < 2 ? QString() : m_values.at(1).toString();
}

FlowResult FlowResult::failure(const QString &message, const QString &description)
{
    return FlowResult({QJSValue(message), QJSValue(description)});
}
