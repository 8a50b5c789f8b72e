#pragma once

#include "models/minutetimer.h"
#include "models/weeklyschedule.h"

#include <QJsonArray>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The promo pictures the queue shows now: those meant for the queue whose
// weekly schedule admits this minute, each as {"url", "timeout"}. Re-chosen
// at the start of every minute while active and on every activation.
class PromoImagesModel : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QVariantList promoImagesToShow READ promoImagesToShow NOTIFY changed)
public:
    explicit PromoImagesModel(QObject *parent = nullptr);

    QVariantList promoImagesToShow() const { return m_images.toVariantList(); }
    // While inactive, ticks change nothing; activation reloads at once.
    void setActive(bool active);

Q_SIGNALS:
    void changed();

private:
    void update();

    MinuteTimer m_minuteTimer;
    QJsonArray m_images;
    bool m_active = true;
    const QMap<int, QString> m_weekdayNames;
    // Each load gets the next number; only a result newer than the last
    // stored one is kept, so a slow older load never overwrites a newer list.
    quint64 m_lastRequest = 0;
    quint64 m_lastStored = 0;
};
