#pragma once

#include <QAbstractListModel>
#include <QFuture>
#include <QtQml/qqmlregistration.h>

using VoidFuture = QFuture<void>;

// A list model that owns the refresh protocol: at most one refresh in flight,
// and requests made while inactive or busy fold into one pending refresh.
// Subclasses supply the refresh itself in templateUpdate().
class ViewModelBase : public QAbstractListModel
{
    Q_OBJECT
    QML_ANONYMOUS
public:
    explicit ViewModelBase(bool active, QObject *parent = nullptr);

    void setActive(bool active);
    bool isActive() const { return m_active; }
    // No refresh in flight and none waiting to start.
    bool isIdle() const { return m_lastFuture.isFinished() && !m_pending; }

public Q_SLOTS:
    VoidFuture update();

protected:
    // Starts one refresh; its future finishes after the rows were applied or
    // the failure was handled.
    virtual VoidFuture templateUpdate() = 0;

    bool m_merging = false;

private:
    void onRefreshFinished();

    bool m_active;
    bool m_pending = false;
    bool m_starting = false; // templateUpdate() is running
    VoidFuture m_lastFuture;
};
