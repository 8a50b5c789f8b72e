#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QObject>

class QWebSocket;

// When each handheld was last heard from. A handheld sends a heartbeat
// every 5 s; one silent far longer than that (switched off, out of range,
// its network gone without a close) would keep its place among the
// registered connections and its socket for good. Any frame or pong counts.
// Lives on the thread of the sockets, the GUI thread.
class WebSocketSilenceWatch : public QObject
{
    Q_OBJECT
public:
    static constexpr int SilentMs = 60000;

    explicit WebSocketSilenceWatch(QObject *parent = nullptr);

    // Heard from now, and at every frame or pong from here on.
    void watch(QWebSocket *socket);
    // Not heard from for longer than the silence allows.
    bool isSilent(QWebSocket *socket) const;
    // A watched socket this side reads nothing from (paused, see
    // WebSocketBudget) cannot be heard: it counts as heard now.
    void excuse(QWebSocket *socket);
    void setSilentMs(int ms) { m_silentMs = ms; }

private:
    void heard(QWebSocket *socket);

    QElapsedTimer m_clock;
    int m_silentMs = SilentMs;
    QHash<QWebSocket *, qint64> m_lastHeard; // m_clock's time
};
