#include "commonconfig.h"

#include "appcore/configs/configjson.h"

#include <QDateTime>
#include <QJsonDocument>

using namespace ConfigJson;

namespace {
// The server sends the list as a JSON text inside a string.
QJsonArray phoneCountries(const QJsonObject &json)
{
    const QJsonDocument doc =
        QJsonDocument::fromJson(readString(json, QStringLiteral("available_phone_countries")).toUtf8());
    return doc.isArray() ? doc.array() : QJsonArray();
}

// "yyyy-MM-dd" as local midnight; no date or a malformed one gives 0.
qint64 closingDate(const QJsonObject &json)
{
    const QString text = readString(json, QStringLiteral("date_closing_financial_transactions"));
    const QDateTime date = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd"));
    return date.isValid() ? date.toSecsSinceEpoch() : 0;
}

// The server sends the digit count as a decimal text.
int currencyDigits(const QJsonObject &json)
{
    bool ok = false;
    const int digits = readString(json, QStringLiteral("currency_digits")).toInt(&ok, 10);
    return ok ? digits : 0;
}
}

QString CommonConfig::defaultSupportPhone()
{
    return QStringLiteral("8 800 100-00-00");
}

CommonConfig::CommonConfig(const QJsonObject &json)
    : available_phone_countries(phoneCountries(json)),
      client_id(readInt(json, QStringLiteral("client_id"), -1)),
      domain_id(readInt(json, QStringLiteral("domain_id"), -1)),
      partner_email(readString(json, QStringLiteral("partner_email"))),
      partner_name(readString(json, QStringLiteral("partner_name"))),
      partner_phone(readString(json, QStringLiteral("partner_phone"))),
      receipt_image_base64(readString(json, QStringLiteral("receipt_image_base64"))),
      support_phone(readString(json, QStringLiteral("support_phone"), defaultSupportPhone())),
      logo(readString(json, QStringLiteral("logo"))),
      date_closing_financial_transactions(closingDate(json)),
      currency_code(readString(json, QStringLiteral("currency_code"))),
      currency_name(readString(json, QStringLiteral("currency_name"))),
      currency_symbol(readString(json, QStringLiteral("currency_symbol"))),
      currency_digits(currencyDigits(json))
{
}

QString CommonConfig::key() const
{
    return QStringLiteral("common");
}

QJsonObject CommonConfig::toJson() const
{
    return {
        {QStringLiteral("available_phone_countries"), available_phone_countries},
        {QStringLiteral("client_id"), client_id},
        {QStringLiteral("domain_id"), domain_id},
        {QStringLiteral("partner_email"), partner_email},
        {QStringLiteral("partner_name"), partner_name},
        {QStringLiteral("partner_phone"), partner_phone},
        {QStringLiteral("receipt_image_base64"), receipt_image_base64},
        {QStringLiteral("support_phone"), support_phone},
        {QStringLiteral("logo"), logo},
        {QStringLiteral("date_closing_financial_transactions"), date_closing_financial_transactions},
        {QStringLiteral("currency_code"), currency_code},
        {QStringLiteral("currency_name"), currency_name},
        {QStringLiteral("currency_symbol"), currency_symbol},
        {QStringLiteral("currency_digits"), currency_digits},
    };
}
