#include "promoimagesmodel.h"

#include "entities/promoimage.h"
#include "shared/asyncsqlquery.h"
#include "shared/contextcontinuation.h"
#include "shared/imageurl.h"
#include "shared/logging.h"

#include <QJsonObject>
#include <QSqlQuery>

PromoImagesModel::PromoImagesModel(QObject *parent) : QObject(parent), m_weekdayNames(weekdayNames())
{
    update();
    connect(&m_minuteTimer, &MinuteTimer::timeout, this, &PromoImagesModel::update);
    m_minuteTimer.start();
}

void PromoImagesModel::setActive(bool active)
{
    m_active = active;
    if (active)
        update();
}

void PromoImagesModel::update()
{
    if (!m_active)
        return;
    static const QString sql =
        QStringLiteral("SELECT * FROM promo_image WHERE deleted_at IS NULL AND is_queue=1");
    const quint64 request = ++m_lastRequest;
    // The schedule test runs where the rows are read; it needs only the
    // names table (a copy) and the clock.
    const auto images = AsyncSQLQuery::read<QJsonArray>(sql, {}, [names = m_weekdayNames](QSqlQuery &query) {
        QJsonArray due;
        while (AsyncSQLQuery::nextRow(query)) {
            PromoImage image;
            image.fromQuery(query);
            if (!isScheduleActiveNow(names, image.schedule))
                continue;
            due.append(QJsonObject{{QStringLiteral("url"), safeImageUrl(image.image)},
                                   {QStringLiteral("timeout"), image.timeout}});
        }
        return due;
    });
    continueIn(
        this, images,
        [this, request](const QJsonArray &due) {
            if (request < m_lastStored)
                return;
            m_lastStored = request;
            m_images = due;
            emit changed();
        },
        [](const AppException &e) {
            VX_WARNING("[VMODEL][PROMO_IMAGE] op=load status=error msg=" << e.message()
                                                                         << " desc=" << e.description());
        });
}
