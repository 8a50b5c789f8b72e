#include "termianlconfig.h"

#include "appcore/configs/configjson.h"

using namespace ConfigJson;

TermianlConfig::TermianlConfig(const QJsonObject &json)
    : user_id(readInt(json, QStringLiteral("user_id"), -1)),
      point_id(readInt(json, QStringLiteral("point_id"), -1)),
      point_uuid(readString(json, QStringLiteral("point_uuid"))),
      name(readString(json, QStringLiteral("name"))),
      is_master(readBool(json, QStringLiteral("is_master"), true)),
      theme(readString(json, QStringLiteral("theme"), QStringLiteral("dark"))),
      lang(readString(json, QStringLiteral("lang"))),
      max_api_error(readInt(json, QStringLiteral("max_api_error"), 10)),
      check_online_timeout(readInt(json, QStringLiteral("check_online_timeout"), 60000)),
      is_group_receipt_item(readBool(json, QStringLiteral("is_group_receipt_item"), true)),
      is_full_dump(readBool(json, QStringLiteral("is_full_dump"), false)),
      is_winter_design(readBool(json, QStringLiteral("is_winter_design"), true)),
      is_show_non_paid_orders(readBool(json, QStringLiteral("is_show_non_paid_orders"), false)),
      departments(readArray(json, QStringLiteral("departmentsId"))),
      is_packaged(readBool(json, QStringLiteral("is_packaged"), false)),
      is_given(readBool(json, QStringLiteral("is_given"), false)),
      is_show_progress(readBool(json, QStringLiteral("is_show_progress"), false))
{
}

TermianlConfig::TermianlConfig(const TermianlConfig &other) : IConfig(other)
{
    copyFrom(other);
}

TermianlConfig &TermianlConfig::operator=(const TermianlConfig &other)
{
    if (this != &other)
        copyFrom(other);
    return *this;
}

void TermianlConfig::copyFrom(const TermianlConfig &other)
{
    user_id = other.user_id;
    point_id = other.point_id;
    point_uuid = other.point_uuid;
    name = other.name;
    is_master = other.is_master;
    theme = other.theme;
    lang = other.lang;
    max_api_error = other.max_api_error;
    check_online_timeout = other.check_online_timeout;
    is_group_receipt_item = other.is_group_receipt_item;
    rotation_days = kRotationDays;
    is_full_dump = other.is_full_dump;
    is_winter_design = other.is_winter_design;
    is_show_non_paid_orders = other.is_show_non_paid_orders;
    departments = other.departments;
    is_packaged = other.is_packaged;
    is_given = other.is_given;
    is_show_progress = other.is_show_progress;
}

QString TermianlConfig::key() const
{
    return QStringLiteral("terminal");
}

QJsonObject TermianlConfig::toJson() const
{
    return {
        {QStringLiteral("user_id"), user_id},
        {QStringLiteral("point_id"), point_id},
        {QStringLiteral("point_uuid"), point_uuid},
        {QStringLiteral("name"), name},
        {QStringLiteral("is_master"), is_master},
        {QStringLiteral("theme"), theme},
        {QStringLiteral("lang"), lang},
        {QStringLiteral("max_api_error"), max_api_error},
        {QStringLiteral("check_online_timeout"), check_online_timeout},
        {QStringLiteral("is_group_receipt_item"), is_group_receipt_item},
        {QStringLiteral("is_full_dump"), is_full_dump},
        {QStringLiteral("is_winter_design"), is_winter_design},
        {QStringLiteral("is_show_non_paid_orders"), is_show_non_paid_orders},
        {QStringLiteral("departments"), departments},
        {QStringLiteral("is_packaged"), is_packaged},
        {QStringLiteral("is_given"), is_given},
        {QStringLiteral("is_show_progress"), is_show_progress},
    };
}
