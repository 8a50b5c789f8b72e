#include "promoimagemodel.h"

#include "entities/promoimage.h"
#include "shared/asyncsqlquery.h"
#include "shared/contextcontinuation.h"

#include <QJsonArray>

PromoImageModel::PromoImageModel(QObject *parent) : QObject(parent) {}

QFuture<void> PromoImageModel::update()
{
    const QFuture<QJsonObject> loaded = AsyncSQLQuery::read<QJsonObject>(
               QStringLiteral("SELECT * FROM `promo_image` WHERE is_order_screen = 1;"), {},
               [](QSqlQuery &query) {
                   QJsonArray images;
                   while (AsyncSQLQuery::nextRow(query)) {
                       PromoImage image;
                       image.fromQuery(query);
                       if (image.isValid())
                           images.append(image.toJson());
                   }
                   return QJsonObject{{QStringLiteral("promo_images"), images}};
               });
    return continueIn(
        this, loaded, [this](const QJsonObject &images) { emit updated(images); },
        [](const AppException &e) { e.raise(); });
}
