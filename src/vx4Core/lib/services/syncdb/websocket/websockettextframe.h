#pragma once

#include <QByteArray>

class QAbstractSocket;

// Writes one whole WebSocket text message as a single unmasked frame (the
// form a server sends) straight to the TCP socket under a QWebSocket. A
// large message written on a worker goes out as it is: QWebSocket would
// convert it to UTF-16 and back and copy it twice more on the calling
// thread. Frames that QWebSocket writes itself stay whole around it, as
// both write whole frames into the same buffer on the same thread.
//
// A large text joins the socket's buffer in slices that point into it, not
// copied: the socket hands the network one slice per pass of the event
// loop, where one write of a whole answer had the kernel copy as much of it
// as a reader on loopback took meanwhile (tens of milliseconds at a stretch
// on the GUI thread). Slices much smaller than the kernel's send buffer
// left relayed copies queued so long that two of them passed the byte
// budget together. The text is kept until the socket has sent the
// slices, has nothing left to send, or is gone; it is then freed on a pool
// thread.
class WebSocketTextFrame
{
public:
    static constexpr qsizetype SliceBytes = 2 * 1024 * 1024;

    static void write(QAbstractSocket *transport, const QByteArray &utf8);
};
