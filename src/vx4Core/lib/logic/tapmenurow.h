#pragma once

#include <QJsonArray>
#include <QSqlQuery>
#include <QString>

// One tap of the tap screen, with the keg standing on it when there is one.
// Without a keg only tap_id and tap_name are filled.
class TapMenuRow
{
public:
    bool has_keg = false; // a keg that is not used up stands on the tap
    bool is_bulk = false;
    bool is_favorite = false;
    bool is_stopped = false;
    int kkt_payment_object_id = 0;
    QString keg_uuid;
    QString measurement;
    QString menu_description;
    int keg_menu_id = 0;
    QString menu_name;
    int price = 0;
    double quantity = 0.0;
    qint64 expired_min_date = 0; // earlier of rot and expiry time, 0 when either is missing
    QString type;
    QString sale_specification;
    QString tap_id; // the tap's integer id as decimal text
    QString tap_name;
    double used_quantity = 0.0;
    bool have_discount = false;
    bool have_rewards = false;
    QJsonArray n_plus_one_quantities;

    void fromQuery(const QSqlQuery &query);
};
