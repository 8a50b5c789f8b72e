#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>

class QAbstractSocket;
class QWebSocket;

// Ends the peer server's links and gives back what each one holds: its
// WebSocket and the TCP socket under it, with the bytes queued there. A
// close waits for the remote to answer it, which a remote that reads
// nothing never does, and the TCP socket of an accepted link (a child of the
// server) stays open with its write buffer when only its WebSocket is
// deleted. So a link that has not closed within the grace period is
// aborted, and both objects are released as soon as the link is closed.
// Lives on the thread of the sockets, the GUI thread.
class WebSocketLinkCloser : public QObject
{
    Q_OBJECT
public:
    static constexpr int CloseGraceMs = 3000;

    explicit WebSocketLinkCloser(QObject *parent = nullptr);

    // `socket` reads through `transport` (null when it is not known; then
    // only the WebSocket is released).
    void watch(QWebSocket *socket, QAbstractSocket *transport);
    // Closes the link with 1000; aborts it when it is not closed within the
    // grace period, and releases it once closed. Nothing of the socket
    // reaches its owner meanwhile: the owner has disconnected it first. A
    // link that is closed already is released at once.
    void close(QWebSocket *socket);

    void setGraceMs(int ms) { m_graceMs = ms; }
    // Links being closed and not released yet.
    int closing() const;

private:
    struct Link
    {
        QPointer<QAbstractSocket> transport;
        bool closing = false;
    };

    // Aborts what is still open and deletes the WebSocket, then its TCP
    // socket; once per link.
    void release(QWebSocket *socket);

    QHash<QWebSocket *, Link> m_links;
    int m_graceMs = CloseGraceMs;
};
