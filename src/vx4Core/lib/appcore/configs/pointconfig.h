#pragma once

#include "appcore/configs/iconfig.h"

// "point": settings of the point of sale.
class PointConfig : public IConfig
{
public:
    PointConfig() = default;
    explicit PointConfig(const QJsonObject &json);

    QString key() const override;
    QJsonObject toJson() const override;

    int id = -1;
    QString name;
    QString address;
    QString timezone;
    QString receipt_image_base64;
    QString check_markcode_mode;   // "none", "basic" or "strict"
    QString type_numbering_orders; // how new orders are numbered
    bool is_module_tables = false;
    bool is_send_to_work = false;
    bool is_module_finance = false;
    bool is_skip_markcode = false;
    bool is_module_screens = false;
    bool is_print_order_number_on_fiscal = false;
    bool markcode_online_is_test = false;
    int markcode_online_timeout = 1500;
    bool is_module_waiter = false;
    bool is_horeca = false;
    bool is_deferred_task = false;
    bool return_advance_on_payment = true;
    QString payment_schema = QStringLiteral("standard");
};
