#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QWebSocket;

// A video channel of the remote control: carries encoded frames to the
// remote-control server's video relay. Note that connect() hides
// QObject::connect inside the channel classes; they write QObject::connect.
class IConnectionStrategy : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // What a remote-control WebSocket (the event channel and the WebSocket
    // video channel) takes in one message or frame: input events and receiver
    // notices are small JSON objects and the video relay sends nothing of
    // size, so anything larger closes the channel before it fills memory.
    static constexpr quint64 maxIncomingMessageBytes = 64 * 1024;
    static void limitIncoming(QWebSocket *socket);

    virtual void setup(const QString &serverUrl, quint16 udpPort, const QString &token,
                       const QString &videoUrl, const QString &roomCode) = 0;
    virtual void connect() = 0;
    virtual void sendImage(const QByteArray &image) = 0;
    virtual void cleanup() = 0;
    virtual bool isConnected() const = 0;

Q_SIGNALS:
    void connected();
    void disconnected();
    void errorOccurred(QString error);
    void imageSent();
    void firstReceiverConnected();
};
