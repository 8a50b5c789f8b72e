#include "eventmanager.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWindow>

EventManager::EventManager(const QList<int> &eventTypes, QObject *parent)
    : QObject(parent), m_eventTypes(eventTypes)
{
}

void EventManager::setWindow(QWindow *window)
{
    m_window = window;
}

void EventManager::processEvent(const QJsonObject &message)
{
    if (!m_window)
        return;
    const EventFactory::EventSource source = EventFactory::sourceOf(message);
    switch (source) {
    case EventFactory::Mouse: {
        QEvent *event = EventFactory::mouseEvent(message, m_window);
        if (event->type() == QEvent::MouseMove)
            emit remoteMouseMove(static_cast<QMouseEvent *>(event)->position().toPoint());
        post(event);
        break;
    }
    case EventFactory::Key:
        post(EventFactory::keyEvent(message));
        break;
    case EventFactory::Wheel:
        post(EventFactory::wheelEvent(message, m_window));
        break;
    case EventFactory::MouseClick:
        for (QEvent *event : EventFactory::mouseClick(message, m_window))
            post(event);
        break;
    case EventFactory::KeyClick:
        for (QEvent *event : EventFactory::keyClick(message))
            post(event);
        break;
    case EventFactory::VideoReceiverConnected:
    case EventFactory::VideoReceiverDisconnected:
    case EventFactory::VideoReceiverClosed:
    case EventFactory::EventReceiverConnected:
    case EventFactory::EventReceiverDisconnected:
        emit serverEvent(source);
        break;
    default:
        break;
    }
}

bool EventManager::eventFilter(QObject *watched, QEvent *event)
{
    if (m_eventTypes.contains(int(event->type())))
        emit newEvent(event);
    return QObject::eventFilter(watched, event);
}

void EventManager::post(QEvent *event)
{
    // The window's queue owns the event from here on.
    QCoreApplication::postEvent(m_window, event, Qt::NormalEventPriority);
}
