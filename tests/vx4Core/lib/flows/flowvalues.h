#pragma once

#include <QJSValue>
#include <QList>
#include <QStringList>

// A flow's result values as texts for comparison: booleans as "<true>" and
// "<false>", anything else as its text.
inline QStringList flowValueTexts(const QList<QJSValue> &values)
{
    QStringList texts;
    for (const QJSValue &value : values)
        texts << (value.isBool() ? QString::fromLatin1(value.toBool() ? "<true>" : "<false>")
                                 : value.toString());
    return texts;
}
