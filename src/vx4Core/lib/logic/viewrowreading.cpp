#include "logic/viewrowreading.h"

#include "constants/goodsconstants.h"

#include <QJsonDocument>
#include <QVariant>

namespace ViewRowReading {

QJsonArray jsonArray(const QSqlQuery &query, const QString &column)
{
    const QVariant value = query.value(column);
    if (value.isNull())
        return {};
    return QJsonDocument::fromJson(value.toString().toUtf8()).array();
}

bool isMarkedCode(int systemCode)
{
    return systemCode == 31 || systemCode == 33;
}

bool isKeg(const QString &saleSpecification)
{
    return saleSpecification == SaleSpecification::KEG_ALCOHOL
        || saleSpecification == SaleSpecification::KEG_NON_ALCOHOL;
}

bool isStrongAlcohol(const QString &saleSpecification)
{
    return saleSpecification == SaleSpecification::STRONG_ALCOHOL;
}

bool isLightAlcohol(const QString &saleSpecification)
{
    return saleSpecification == SaleSpecification::LIGHT_ALCOHOL;
}

}
