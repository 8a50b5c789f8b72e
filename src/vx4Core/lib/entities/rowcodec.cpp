#include "entities/rowcodec.h"

namespace {
template<typename Field>
void convertVariantInto(Field &field, QVariant value)
{
    if (value.isNull())
        return;
    const QMetaType type = QMetaType::fromType<Field>();
    if (value.metaType() != type && !value.convert(type))
        return;
    field = value.value<Field>();
}

// A whole number reads the same whether JSON kept it as an integer or as a
// double; anything else goes the property system's way.
template<typename Field>
void jsonValueInto(Field &field, const QJsonValue &value)
{
    if (value.isNull() || value.isUndefined())
        return;
    if constexpr (std::is_same_v<Field, QString>) {
        if (value.isString())
            return void(field = value.toString());
    } else if constexpr (std::is_same_v<Field, double>) {
        if (value.isDouble())
            return void(field = value.toDouble());
    } else if constexpr (std::is_same_v<Field, bool>) {
        if (value.isBool())
            return void(field = value.toBool());
    } else if constexpr (std::is_same_v<Field, int>) {
        const double number = value.toDouble();
        if (value.isDouble() && number == std::trunc(number)
            && number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max())
            return void(field = int(number));
    } else {
        const double number = value.toDouble();
        if (value.isDouble() && number == std::trunc(number) && std::abs(number) < 9007199254740992.0)
            return void(field = qlonglong(number));
    }
    convertVariantInto(field, value.toVariant());
}
}

namespace vx {
void convertInto(QString &field, const QVariant &value) { convertVariantInto(field, value); }
void convertInto(int &field, const QVariant &value) { convertVariantInto(field, value); }
void convertInto(qlonglong &field, const QVariant &value) { convertVariantInto(field, value); }
void convertInto(bool &field, const QVariant &value) { convertVariantInto(field, value); }
void convertInto(double &field, const QVariant &value) { convertVariantInto(field, value); }

void fieldFromJson(QString &field, const QJsonValue &value) { jsonValueInto(field, value); }
void fieldFromJson(int &field, const QJsonValue &value) { jsonValueInto(field, value); }
void fieldFromJson(qlonglong &field, const QJsonValue &value) { jsonValueInto(field, value); }
void fieldFromJson(bool &field, const QJsonValue &value) { jsonValueInto(field, value); }
void fieldFromJson(double &field, const QJsonValue &value) { jsonValueInto(field, value); }
} // namespace vx
