#pragma once

#include <QByteArray>

class WebSocketTextParts;

class QAbstractSocket;

// Writes one whole WebSocket text message straight to the TCP socket under
// a QWebSocket: as a single unmasked frame (the form a server sends), or as
// frames made ready beforehand with `masked` (the form the side that opened
// the connection sends). A large message written on a worker goes out as it
// is: QWebSocket would convert it to UTF-16 and back and copy it twice more
// on the calling thread. Frames that QWebSocket writes itself stay whole
// around it, as both write whole frames into the same buffer on the same
// thread.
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
    // The same for a text in pieces: each goes out where it lies.
    static void write(QAbstractSocket *transport, const WebSocketTextParts &utf8);
    // Writes frames `masked` made, as they are.
    static void writeFrames(QAbstractSocket *transport, const QByteArray &frames);
    // The frames of `utf8` as a client sends them, cut as QWebSocket cuts a
    // message (the first a text frame, the others continuations of at most
    // `frameBytes`, the last one final), each masked with a fresh key from
    // the system's random source. Thread-safe: meant for a worker.
    static QByteArray masked(const QByteArray &utf8, qsizetype frameBytes);
    // The same for a text in pieces, made in one pass over them.
    static QByteArray masked(const WebSocketTextParts &utf8, qsizetype frameBytes);
    // Lets go of `bytes`; a large buffer is freed on a pool thread, as
    // unmapping tens of megabytes is no work for the GUI thread.
    static void release(QByteArray bytes);
};
