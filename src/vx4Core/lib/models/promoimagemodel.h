#pragma once

#include <QFuture>
#include <QJsonObject>
#include <QObject>

// Reads the promo images marked for the order screen and hands them on at
// once as {"promo_images": [...]}. Keeps no rows; the receiver judges the
// flags, dates and schedules.
class PromoImageModel : public QObject
{
    Q_OBJECT
public:
    explicit PromoImageModel(QObject *parent = nullptr);

Q_SIGNALS:
    void updated(QJsonObject images);

public Q_SLOTS:
    // Emits updated() on this object's thread; the future fails, with
    // nothing emitted or logged, when the query fails.
    QFuture<void> update();
};
