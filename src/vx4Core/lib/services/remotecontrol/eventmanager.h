#pragma once

#include "services/remotecontrol/eventfactory.h"

#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>

class QEvent;
class QWindow;

// Turns the remote operator's input messages into events of the attached
// window (posted to its own event queue, nowhere else) and hands receiver
// notifications back to the remote control.
class EventManager : public QObject
{
    Q_OBJECT
public:
    explicit EventManager(const QList<int> &eventTypes, QObject *parent = nullptr);

    void setWindow(QWindow *window);
    // Messages that arrive while no window is attached are dropped.
    void processEvent(const QJsonObject &message);

    bool eventFilter(QObject *watched, QEvent *event) override;

Q_SIGNALS:
    void newEvent(QEvent *event);
    void remoteMouseMove(QPoint p);
    void serverEvent(EventFactory::EventSource e);

private:
    void post(QEvent *event);

    QList<int> m_eventTypes;
    QPointer<QWindow> m_window;
};
