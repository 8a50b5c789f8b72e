#include "flowargstext.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>

namespace {
constexpr qsizetype kMaxLoggedBytes = 1024;

const QString &mask()
{
    static const QString text = QStringLiteral("***");
    return text;
}

QJsonValue redactValue(const QJsonValue &value);

QJsonArray redactArray(const QJsonArray &array)
{
    QJsonArray result;
    for (const QJsonValue &value : array)
        result.append(redactValue(value));
    return result;
}

QJsonValue redactValue(const QJsonValue &value)
{
    if (value.isObject())
        return FlowArgsText::redacted(value.toObject());
    if (value.isArray())
        return redactArray(value.toArray());
    return value;
}
}

bool FlowArgsText::isSecretKey(const QString &key)
{
    static const QSet<QString> secretWords = {
        QStringLiteral("pin"),      QStringLiteral("pincode"),  QStringLiteral("password"),
        QStringLiteral("passwd"),   QStringLiteral("pwd"),      QStringLiteral("pass"),
        QStringLiteral("token"),    QStringLiteral("secret"),   QStringLiteral("code"),
        QStringLiteral("otp"),      QStringLiteral("apikey"),   QStringLiteral("credentials"),
        QStringLiteral("cvv"),      QStringLiteral("cvc"),
    };
    // Words of snake_case, kebab-case and camelCase keys: "pin_code",
    // "accessToken", "api-key".
    static const QRegularExpression camel(QStringLiteral("([a-z0-9])([A-Z])"));
    static const QRegularExpression separators(QStringLiteral("[^A-Za-z0-9]+"));
    QString spaced = key;
    spaced.replace(camel, QStringLiteral("\\1 \\2"));
    const QStringList words = spaced.toLower().split(separators, Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < words.size(); ++i) {
        if (secretWords.contains(words.at(i)))
            return true;
        if (i + 1 < words.size() && words.at(i) == QLatin1String("api")
            && words.at(i + 1) == QLatin1String("key"))
            return true;
    }
    return false;
}

QJsonObject FlowArgsText::redacted(const QJsonObject &args)
{
    QJsonObject result;
    for (auto it = args.constBegin(); it != args.constEnd(); ++it) {
        if (isSecretKey(it.key()) && !it.value().isNull() && !it.value().isUndefined())
            result.insert(it.key(), mask());
        else
            result.insert(it.key(), redactValue(it.value()));
    }
    return result;
}

QString FlowArgsText::compact(const QJsonObject &args)
{
    const QByteArray json = QJsonDocument(redacted(args)).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(json.left(kMaxLoggedBytes));
}
