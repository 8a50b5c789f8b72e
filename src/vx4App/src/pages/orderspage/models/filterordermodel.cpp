#include "filterordermodel.h"

namespace {
// Order statuses as the point's status list names them.
const QString Packaged = QStringLiteral("packaged"); // ready to be handed out
const QString Given = QStringLiteral("given");       // handed out
}
FilterOrderModel::FilterOrderModel(QAbstractItemModel *source, QObject *parent)
    : QSortFilterProxyModel(parent)
{
    setSourceModel(source);
    setDynamicSortFilter(true);
    connect(this, &QSortFilterProxyModel::rowsInserted, this, &FilterOrderModel::countChanged);
    connect(this, &QSortFilterProxyModel::rowsRemoved, this, &FilterOrderModel::countChanged);
    connect(this, &QSortFilterProxyModel::modelReset, this, &FilterOrderModel::countChanged);
}

void FilterOrderModel::filterByReadyOrders()
{
    m_ready = true;
    m_preparing = false;
    invalidateFilter();
}

void FilterOrderModel::filterByPreparingOrders()
{
    m_preparing = true;
    m_ready = false;
    invalidateFilter();
}

bool FilterOrderModel::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    const QString status = sourceModel()->data(sourceModel()->index(sourceRow, 0), StatusRole).toString();
    if (m_ready && status != Packaged)
        return false;
    if (m_preparing && (status == Packaged || status == Given))
        return false;
    return true;
}
