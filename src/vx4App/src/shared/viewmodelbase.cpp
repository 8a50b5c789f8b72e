#include "viewmodelbase.h"

#include <QFutureWatcher>

ViewModelBase::ViewModelBase(bool active, QObject *parent)
    : QAbstractListModel(parent), m_active(active), m_lastFuture(QtFuture::makeReadyFuture())
{
}

void ViewModelBase::setActive(bool active)
{
    m_active = active;
    if (active && m_pending) {
        m_pending = false;
        update();
    }
}

VoidFuture ViewModelBase::update()
{
    if (!m_active) {
        m_pending = true;
        return m_lastFuture;
    }
    if (m_merging)
        return m_lastFuture;
    if (m_starting || !m_lastFuture.isFinished()) {
        m_pending = true;
        return m_lastFuture;
    }
    m_pending = false;
    m_starting = true; // a request raised by templateUpdate() itself waits its turn
    m_lastFuture = templateUpdate();
    m_starting = false;

    auto *watcher = new QFutureWatcher<void>(this); // goes with the model
    connect(watcher, &QFutureWatcher<void>::finished, this, [this, watcher] {
        watcher->deleteLater();
        onRefreshFinished();
    });
    watcher->setFuture(m_lastFuture);
    return m_lastFuture;
}

void ViewModelBase::onRefreshFinished()
{
    if (m_active && m_pending)
        update();
}
