#pragma once

#include "models/minutetimer.h"

#include <QDateTime>
#include <QMap>
#include <QSortFilterProxyModel>
#include <functional>

// The plain discounts of the discount model that can be chosen now for one
// kind of target: type "simple", the target entity, not deleted, and the
// weekly schedule admitting the present moment. A minute timer judges the
// rows again at each whole minute (it runs from construction), so a schedule
// window that opens or closes shows within the minute.
class DiscountViewModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    ~DiscountViewModel() override;

    QHash<int, QByteArray> roleNames() const override;

    // A test's clock in place of the system's, for the rule and the timer.
    void setClock(Clock clock);

public Q_SLOTS:
    void startMinuteTimer();
    void stopMinuteTimer();

protected:
    DiscountViewModel(QString forEntity, QByteArray descriptionRoleName, QObject *parent);
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    const QString m_forEntity;
    const QByteArray m_descriptionRoleName;
    const QMap<int, QString> m_weekdays;
    MinuteTimer m_minuteTimer;
    Clock m_clock;
};
