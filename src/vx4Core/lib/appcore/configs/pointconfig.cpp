#include "pointconfig.h"

#include "appcore/configs/configjson.h"

using namespace ConfigJson;

PointConfig::PointConfig(const QJsonObject &json)
    : id(readInt(json, QStringLiteral("id"), -1)),
      name(readString(json, QStringLiteral("name"))),
      address(readString(json, QStringLiteral("address"))),
      timezone(readString(json, QStringLiteral("timezone"))),
      receipt_image_base64(readString(json, QStringLiteral("receipt_image_base64"))),
      check_markcode_mode(
          readString(json, QStringLiteral("check_markcode_mode"), QStringLiteral("basic"))),
      type_numbering_orders(readString(json, QStringLiteral("type_numbering_orders"),
                                       QStringLiteral("shift_without_deleted"))),
      is_module_tables(readBool(json, QStringLiteral("is_module_tables"), false)),
      is_send_to_work(readBool(json, QStringLiteral("is_send_to_work"), false)),
      is_module_finance(readBool(json, QStringLiteral("is_module_finance"), false)),
      is_skip_markcode(readBool(json, QStringLiteral("is_skip_markcode"), false)),
      is_module_screens(readBool(json, QStringLiteral("is_module_screens"), false)),
      is_print_order_number_on_fiscal(
          readBool(json, QStringLiteral("is_print_order_number_on_fiscal"), false)),
      markcode_online_is_test(readBool(json, QStringLiteral("markcode_online_is_test"), false)),
      markcode_online_timeout(readInt(json, QStringLiteral("markcode_online_timeout"), 1500)),
      is_module_waiter(readBool(json, QStringLiteral("is_module_waiter"), false)),
      is_horeca(readBool(json, QStringLiteral("is_horeca"), false)),
      is_deferred_task(readBool(json, QStringLiteral("is_deferred_task"), false)),
      return_advance_on_payment(readBool(json, QStringLiteral("return_advance_on_payment"), true)),
      payment_schema(readString(json, QStringLiteral("payment_schema"), QStringLiteral("standard")))
{
}

QString PointConfig::key() const
{
    return QStringLiteral("point");
}

QJsonObject PointConfig::toJson() const
{
    return {
        {QStringLiteral("id"), id},
        {QStringLiteral("name"), name},
        {QStringLiteral("address"), address},
        {QStringLiteral("timezone"), timezone},
        {QStringLiteral("receiptImageBase64"), receipt_image_base64},
        {QStringLiteral("check_markcode_mode"), check_markcode_mode},
        {QStringLiteral("type_numbering_orders"), type_numbering_orders},
        {QStringLiteral("is_module_tables"), is_module_tables},
        {QStringLiteral("is_send_to_work"), is_send_to_work},
        {QStringLiteral("is_module_finance"), is_module_finance},
        {QStringLiteral("is_skip_markcode"), is_skip_markcode},
        {QStringLiteral("is_module_screens"), is_module_screens},
        {QStringLiteral("is_print_order_number_on_fiscal"), is_print_order_number_on_fiscal},
        {QStringLiteral("markcode_online_is_test"), markcode_online_is_test},
        {QStringLiteral("markcode_online_timeout"), markcode_online_timeout},
        {QStringLiteral("is_module_waiter"), is_module_waiter},
        {QStringLiteral("is_horeca"), is_horeca},
        {QStringLiteral("is_deferred_task"), is_deferred_task},
        {QStringLiteral("return_advance_on_payment"), return_advance_on_payment},
        {QStringLiteral("payment_schema"), payment_schema},
    };
}
