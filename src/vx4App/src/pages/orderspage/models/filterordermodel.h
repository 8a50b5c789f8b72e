#pragma once

#include <QSortFilterProxyModel>

// One column of the queue: the orders ready to be handed out, or those still
// in preparation, out of the order view model.
class FilterOrderModel : public QSortFilterProxyModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    static constexpr int StatusRole = Qt::UserRole + 6; // the order view model's status role

    explicit FilterOrderModel(QAbstractItemModel *source, QObject *parent = nullptr);
    int count() const { return rowCount(); }

public Q_SLOTS:
    void filterByReadyOrders();
    void filterByPreparingOrders();

Q_SIGNALS:
    void countChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    bool m_ready = false;
    bool m_preparing = false;
};
