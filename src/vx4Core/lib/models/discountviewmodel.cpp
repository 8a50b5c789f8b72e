#include "discountviewmodel.h"

#include "models/discountmodel.h"
#include "models/weeklyschedule.h"

#include <QJsonDocument>

DiscountViewModel::DiscountViewModel(QString forEntity, QByteArray descriptionRoleName,
                                     QObject *parent)
    : QSortFilterProxyModel(parent),
      m_forEntity(std::move(forEntity)),
      m_descriptionRoleName(std::move(descriptionRoleName)),
      m_weekdays(weekdayNames())
{
    connect(&m_minuteTimer, &MinuteTimer::timeout, this, &DiscountViewModel::invalidate);
    // Nothing else would judge the rows again when a schedule window opens.
    m_minuteTimer.start();
}

DiscountViewModel::~DiscountViewModel()
{
    m_minuteTimer.stop();
}

QHash<int, QByteArray> DiscountViewModel::roleNames() const
{
    return {
        {257, "id"},
        {258, "type"},
        {259, "name"},
        {260, "percent"},
        {261, "sum"},
        {262, m_descriptionRoleName},
        {263, "entityRole"},
        {264, "entityIoTypeRole"},
        {265, "calcType"},
        {266, "forEntityRole"},
        {267, "isActive"},
        {268, "isDefaultRole"},
        {269, "isStepsRole"},
        {270, "createdAtRole"},
        {271, "updatedAtRole"},
        {272, "deletedAtRole"},
    };
}

void DiscountViewModel::setClock(Clock clock)
{
    m_clock = clock;
    m_minuteTimer.setClock(std::move(clock));
    if (m_minuteTimer.isActive())
        m_minuteTimer.start();
    invalidate();
}

void DiscountViewModel::startMinuteTimer()
{
    m_minuteTimer.start();
}

void DiscountViewModel::stopMinuteTimer()
{
    m_minuteTimer.stop();
}

bool DiscountViewModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    const QAbstractItemModel *source = sourceModel();
    if (!source)
        return false;
    const QModelIndex index = source->index(sourceRow, 0, sourceParent);
    if (index.data(DiscountModel::TypeRole).toString() != QLatin1String("simple"))
        return false;
    if (index.data(DiscountModel::ForEntityRole).toString() != m_forEntity)
        return false;
    if (index.data(DiscountModel::DeletedAtRole).toLongLong() != 0)
        return false;
    // Text that is empty, not JSON or not an object is no restriction.
    const QJsonObject schedule =
        QJsonDocument::fromJson(index.data(DiscountModel::ScheduleRole).toString().toUtf8())
            .object();
    const QDateTime now = m_clock ? m_clock() : QDateTime::currentDateTime();
    return isScheduleActiveNow(m_weekdays, schedule, now);
}
