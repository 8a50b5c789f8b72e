#pragma once

#include <QByteArray>

class QAbstractSocket;

// Writes one whole WebSocket text message as a single unmasked frame (the
// form a server sends) straight to the TCP socket under a QWebSocket. A
// large message written on a worker goes out as it is: QWebSocket would
// convert it to UTF-16 and back and copy it twice more on the calling
// thread. Frames that QWebSocket writes itself stay whole around it, as
// both write whole frames into the same buffer on the same thread.
class WebSocketTextFrame
{
public:
    static void write(QAbstractSocket *transport, const QByteArray &utf8);
};
