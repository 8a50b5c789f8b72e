#pragma once

#include "appcore/configs/iconfig.h"

#include <QJsonArray>

// "terminal": settings of this terminal. (The class name is spelled as the
// rest of the product family knows it.)
class TermianlConfig : public IConfig
{
public:
    TermianlConfig() = default;
    explicit TermianlConfig(const QJsonObject &json);
    TermianlConfig(const TermianlConfig &other);
    TermianlConfig &operator=(const TermianlConfig &other);

    QString key() const override;
    QJsonObject toJson() const override;

    int user_id = -1;
    int point_id = -1;
    QString point_uuid;
    QString name;
    bool is_master = true;
    QString theme = QStringLiteral("dark");
    QString lang;
    int max_api_error = 10;
    int check_online_timeout = 60000;
    bool is_group_receipt_item = true;
    int rotation_days = kRotationDays; // days the database retention keeps; always 2
    bool is_full_dump = false;
    bool is_winter_design = true;
    bool is_show_non_paid_orders = false;
    QJsonArray departments;
    bool is_packaged = false;
    bool is_given = false;
    bool is_show_progress = false;

    static constexpr int kRotationDays = 2;

private:
    void copyFrom(const TermianlConfig &other);
};
