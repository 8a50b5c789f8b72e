#include "logic/logicsql.h"

QString LogicSql::text(const QString &value)
{
    return value.isNull() ? QStringLiteral("") : value;
}

QString LogicSql::noValue(const QString &column)
{
    return QStringLiteral(" (%1 IS NULL OR %1 = '') ").arg(column);
}

QString LogicSql::hasValue(const QString &column)
{
    return QStringLiteral(" (%1 IS NOT NULL AND %1 != '') ").arg(column);
}

QString LogicSql::inList(const QString &name, const QList<QString> &values, SqlBinds &binds)
{
    const QList<QString> bound = values.isEmpty() ? QList<QString>{QString()} : values;
    QStringList placeholders;
    for (qsizetype i = 0; i < bound.size(); ++i) {
        const QString placeholder = QStringLiteral(":%1%2").arg(name).arg(i);
        placeholders << placeholder;
        binds.append(qMakePair(placeholder, QVariant(text(bound.at(i)))));
    }
    return placeholders.join(QStringLiteral(", "));
}

QString LogicSql::optionalFilter(const QString &column, const QString &value,
                                 const QString &name, SqlBinds &binds)
{
    if (value.isEmpty())
        return noValue(column);
    const QString placeholder = QLatin1Char(':') + name;
    binds.append(qMakePair(placeholder, QVariant(value)));
    return QStringLiteral(" %1 = %2 ").arg(column, placeholder);
}
