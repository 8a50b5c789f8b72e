#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>

class QEvent;
class QSize;
class QWindow;

// Builds window events from the remote operator's input messages and renders
// local events back in the same JSON form. Coordinates travel normalised:
// 0 is the window's left or top edge, 65535 its right or bottom edge.
class EventFactory
{
    Q_GADGET
public:
    enum EventSource {
        Mouse = 0,
        Key = 1,
        Wheel = 2,
        MouseClick = 1001,
        KeyClick = 1002,
        VideoReceiverConnected = 1501,
        VideoReceiverDisconnected = 1502,
        VideoReceiverClosed = 1503,
        EventReceiverConnected = 1504,
        EventReceiverDisconnected = 1505,
        Unrecognised = 65535,
    };
    Q_ENUM(EventSource)

    static EventSource sourceOf(const QJsonObject &message);

    // The caller owns what these return.
    static QEvent *mouseEvent(const QJsonObject &message, QWindow *window);
    static QList<QEvent *> mouseClick(const QJsonObject &message, QWindow *window);
    static QEvent *keyEvent(const QJsonObject &message);
    static QList<QEvent *> keyClick(const QJsonObject &message);
    static QEvent *wheelEvent(const QJsonObject &message, QWindow *window);

    // A local mouse or key event in the input form; any other event gives an
    // empty object.
    static QJsonObject toJson(const QEvent *event, const QSize &windowSize);
};
