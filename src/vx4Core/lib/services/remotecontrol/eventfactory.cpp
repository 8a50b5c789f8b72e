#include "eventfactory.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QSize>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>

namespace {
constexpr int kRemoteCoordMax = 65535;

// A whole number of the message; a fraction, another type or an absent
// member reads as 0.
int remoteInputInt(const QJsonObject &message, const char *key)
{
    return message.value(QLatin1String(key)).toInt(0);
}

// A normalised coordinate, kept inside the window whatever the sender says.
double remoteInputCoord(const QJsonObject &message, const char *key)
{
    return std::clamp(message.value(QLatin1String(key)).toDouble(0.0), 0.0,
                      double(kRemoteCoordMax));
}

int remoteInputWholeCoord(const QJsonObject &message, const char *key)
{
    return std::clamp(remoteInputInt(message, key), 0, kRemoteCoordMax);
}

QMouseEvent *remoteMouseEventOf(QEvent::Type type, const QJsonObject &message, QWindow *window)
{
    const QSize size = window->size();
    const QPointF local(remoteInputCoord(message, "x") * size.width() / kRemoteCoordMax,
                        remoteInputCoord(message, "y") * size.height() / kRemoteCoordMax);
    const QPointF global = window->mapToGlobal(QPoint(int(local.x()), int(local.y())));
    return new QMouseEvent(type, local, local, global,
                           Qt::MouseButton(remoteInputInt(message, "button")),
                           Qt::MouseButtons(remoteInputInt(message, "buttons")),
                           Qt::KeyboardModifiers(remoteInputInt(message, "modifiers")),
                           QPointingDevice::primaryPointingDevice());
}

QKeyEvent *remoteKeyEventOf(QEvent::Type type, const QJsonObject &message)
{
    return new QKeyEvent(type, remoteInputInt(message, "key"),
                         Qt::KeyboardModifiers(remoteInputInt(message, "modifiers")),
                         message.value(QLatin1String("text")).toString(), false, 1);
}
}

EventFactory::EventSource EventFactory::sourceOf(const QJsonObject &message)
{
    const int type = remoteInputInt(message, "type");
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
        return Mouse;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        return Key;
    case QEvent::Wheel:
        return Wheel;
    default:
        return type > 1000 ? EventSource(type) : Unrecognised;
    }
}

QEvent *EventFactory::mouseEvent(const QJsonObject &message, QWindow *window)
{
    return remoteMouseEventOf(QEvent::Type(remoteInputInt(message, "type")), message, window);
}

QList<QEvent *> EventFactory::mouseClick(const QJsonObject &message, QWindow *window)
{
    return {remoteMouseEventOf(QEvent::MouseButtonPress, message, window),
            remoteMouseEventOf(QEvent::MouseButtonRelease, message, window)};
}

QEvent *EventFactory::keyEvent(const QJsonObject &message)
{
    return remoteKeyEventOf(QEvent::Type(remoteInputInt(message, "type")), message);
}

QList<QEvent *> EventFactory::keyClick(const QJsonObject &message)
{
    return {remoteKeyEventOf(QEvent::KeyPress, message),
            remoteKeyEventOf(QEvent::KeyRelease, message)};
}

QEvent *EventFactory::wheelEvent(const QJsonObject &message, QWindow *window)
{
    const QSize size = window->size();
    const QPoint local(int(qint64(size.width()) * remoteInputWholeCoord(message, "x")
                           / kRemoteCoordMax),
                       int(qint64(size.height()) * remoteInputWholeCoord(message, "y")
                           / kRemoteCoordMax));
    const QPoint global = window->mapToGlobal(local);
    return new QWheelEvent(
        local, global,
        QPoint(remoteInputInt(message, "delta_x"), remoteInputInt(message, "delta_y")),
        QPoint(remoteInputInt(message, "angle_x"), remoteInputInt(message, "angle_y")),
        Qt::NoButton, Qt::NoModifier, Qt::ScrollPhase(remoteInputInt(message, "phase")),
        message.value(QLatin1String("inverted")).toBool(false), Qt::MouseEventNotSynthesized,
        QPointingDevice::primaryPointingDevice());
}

QJsonObject EventFactory::toJson(const QEvent *event, const QSize &windowSize)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove: {
        const auto *mouse = static_cast<const QMouseEvent *>(event);
        const QPoint pos = mouse->position().toPoint();
        const int width = std::max(windowSize.width(), 1);
        const int height = std::max(windowSize.height(), 1);
        return {
            {QStringLiteral("type"), int(event->type())},
            {QStringLiteral("button"), int(mouse->button())},
            {QStringLiteral("buttons"), int(mouse->buttons())},
            {QStringLiteral("x"), int(qint64(pos.x()) * kRemoteCoordMax / width)},
            {QStringLiteral("y"), int(qint64(pos.y()) * kRemoteCoordMax / height)},
            {QStringLiteral("modifiers"), int(mouse->modifiers())},
        };
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        const auto *key = static_cast<const QKeyEvent *>(event);
        return {
            {QStringLiteral("type"), int(event->type())},
            {QStringLiteral("key"), key->key()},
            {QStringLiteral("modifiers"), int(key->modifiers())},
            {QStringLiteral("text"), key->text()},
        };
    }
    default:
        return {};
    }
}
