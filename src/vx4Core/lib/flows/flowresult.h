#pragma once

#include <QJSValue>
#include <QList>
#include <QMetaType>
#include <QString>

// The values a flow hands back to its caller. An empty list, or one whose
// first value is false, null or empty, is success; a failure is
// [message, description].
class FlowResult
{
public:
    FlowResult() = default;
    FlowResult(QList<QJSValue> values) : m_values(std::move(values)) {} // NOLINT: converts on purpose

    const QList<QJSValue> &values() const { return m_values; }

    // Not empty and the first value true in the JavaScript sense.
    bool isFailure() const;
    // The first value as text (the error message of a failure), empty when none.
    QString first() const;
    // The second value as text (the error description), empty when there is none.
    QString second() const;

    static FlowResult failure(const QString &message, const QString &description);

private:
    QList<QJSValue> m_values;
};

Q_DECLARE_METATYPE(FlowResult)
