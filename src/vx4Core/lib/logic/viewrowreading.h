#pragma once

#include <QJsonArray>
#include <QSqlQuery>
#include <QString>

// Column readings and derived marks shared by the view rows.
namespace ViewRowReading {

// The column's text parsed as JSON; NULL or anything but an array gives an
// empty array.
QJsonArray jsonArray(const QSqlQuery &query, const QString &column);

// Fiscal payment-object codes 31 and 33 are marked goods.
bool isMarkedCode(int systemCode);
// Drinks drawn from a keg, alcoholic or not.
bool isKeg(const QString &saleSpecification);
bool isStrongAlcohol(const QString &saleSpecification);
bool isLightAlcohol(const QString &saleSpecification);

}
