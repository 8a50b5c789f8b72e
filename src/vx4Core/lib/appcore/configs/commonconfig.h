#pragma once

#include "appcore/configs/iconfig.h"

#include <QJsonArray>

// "common": settings of the account the point belongs to.
class CommonConfig : public IConfig
{
public:
    CommonConfig() = default;
    explicit CommonConfig(const QJsonObject &json);

    QString key() const override;
    QJsonObject toJson() const override;

    QJsonArray available_phone_countries;
    int client_id = -1;
    int domain_id = -1;
    QString partner_email;
    QString partner_name;
    QString partner_phone;
    QString receipt_image_base64;
    QString support_phone = defaultSupportPhone();
    QString logo;
    qint64 date_closing_financial_transactions = 0; // seconds since the epoch
    QString currency_code;
    QString currency_name;
    QString currency_symbol;
    int currency_digits = 0;

    static QString defaultSupportPhone();
};
