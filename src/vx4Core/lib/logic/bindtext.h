#pragma once

#include <QString>
#include <QVariant>

// A key or argument text as a statement value. A null QString would bind as
// NULL and match nothing, while an empty key must still match rows whose
// column holds the empty text.
inline QVariant bindText(const QString &text)
{
    return text.isNull() ? QVariant(QString::fromLatin1("")) : QVariant(text);
}
