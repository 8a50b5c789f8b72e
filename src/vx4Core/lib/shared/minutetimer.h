#pragma once

#include <QObject>
#include <QTimer>

// Emits timeout() at the start of every minute, so whatever depends on the
// time of day (promo schedules, discount schedules) is judged again then.
class MinuteTimer : public QObject
{
    Q_OBJECT
public:
    explicit MinuteTimer(QObject *parent = nullptr);

    // Arms the timer for the next whole minute; does not emit at once.
    void start();
    void stop();
    bool isActive() const { return m_timer.isActive(); }

Q_SIGNALS:
    void timeout();

private Q_SLOTS:
    void onMinuteTimeOut();

private:
    QTimer m_timer;
};
