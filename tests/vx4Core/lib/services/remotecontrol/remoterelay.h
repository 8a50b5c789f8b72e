#pragma once

#include "patience.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QList>
#include <QNetworkDatagram>
#include <QUdpSocket>
#include <QtEndian>

// The video relay of the remote-control server on 127.0.0.1: records every
// datagram and answers the sender that registered.
class RemoteRelay
{
public:
    RemoteRelay()
    {
        m_socket.bind(QHostAddress::LocalHost, 0);
        QObject::connect(&m_socket, &QUdpSocket::readyRead, [this] {
            while (m_socket.hasPendingDatagrams()) {
                const QNetworkDatagram datagram = m_socket.receiveDatagram();
                if (datagram.data().startsWith("SREG\n"))
                    m_senderPort = datagram.senderPort();
                m_datagrams.append(datagram.data());
            }
        });
    }

    quint16 port() const { return m_socket.localPort(); }
    quint16 senderPort() const { return m_senderPort; }
    QList<QByteArray> datagrams() const { return m_datagrams; }
    QList<QByteArray> images() const
    {
        QList<QByteArray> images;
        for (const QByteArray &datagram : m_datagrams) {
            if (datagram.startsWith("IMG0"))
                images.append(datagram);
        }
        return images;
    }
    void clear() { m_datagrams.clear(); }

    bool waitForDatagrams(int count, int timeoutMs = kEventPatienceMs)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (m_datagrams.size() < count && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return m_datagrams.size() >= count;
    }

    // "PLAY" to the registered sender.
    void play() { m_socket.writeDatagram("PLAY\n", QHostAddress::LocalHost, m_senderPort); }

    static quint32 frameNumber(const QByteArray &d) { return qFromBigEndian<quint32>(d.constData() + 4); }
    static quint16 chunkIndex(const QByteArray &d) { return qFromBigEndian<quint16>(d.constData() + 8); }
    static quint16 chunkCount(const QByteArray &d) { return qFromBigEndian<quint16>(d.constData() + 10); }
    static quint32 frameTime(const QByteArray &d) { return qFromBigEndian<quint32>(d.constData() + 12); }

private:
    QUdpSocket m_socket;
    quint16 m_senderPort = 0;
    QList<QByteArray> m_datagrams;
};
