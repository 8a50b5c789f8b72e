#include "udpconnectionstrategy.h"

#include <QDateTime>
#include <QMutexLocker>
#include <QNetworkDatagram>
#include <QThread>
#include <QUrl>
#include <QtConcurrent>
#include <QtEndian>

namespace {
constexpr int kUdpSendBufferBytes = 4 * 1024 * 1024;
constexpr int kUdpReceiveBufferBytes = 1024 * 1024;
constexpr int kUdpPacedDatagramBytes = 1000;

void appendBigEndian16(QByteArray &out, quint16 value)
{
    char bytes[2];
    qToBigEndian(value, bytes);
    out.append(bytes, 2);
}

void appendBigEndian32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    out.append(bytes, 4);
}
}

UdpConnectionStrategy::UdpConnectionStrategy(QObject *parent) : IConnectionStrategy(parent)
{
    m_socket.setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, kUdpSendBufferBytes);
    m_socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption,
                             kUdpReceiveBufferBytes);
    QObject::connect(&m_socket, &QUdpSocket::readyRead, this,
                     &UdpConnectionStrategy::onRegistrationResponse);
}

UdpConnectionStrategy::~UdpConnectionStrategy()
{
    // The job uses the socket and this object's members.
    m_sendJob.waitForFinished();
}

void UdpConnectionStrategy::setup(const QString &serverUrl, quint16 udpPort, const QString &,
                                  const QString &, const QString &roomCode)
{
    m_targetHost = QUrl(serverUrl).host(QUrl::FullyDecoded);
    m_targetAddress = QHostAddress(m_targetHost); // null for a host name
    m_targetPort = udpPort;
    m_roomCode = roomCode;
}

void UdpConnectionStrategy::connect()
{
    if (m_lookupId >= 0)
        return;
    if (!m_targetAddress.isNull()) {
        registerWithRelay();
        return;
    }
    if (m_targetHost.isEmpty()) {
        emit errorOccurred(tr("Не задан адрес видеосервера"));
        return;
    }
    // Resolved off the GUI thread; the answer comes back to this object.
    m_lookupId = QHostInfo::lookupHost(m_targetHost, this, &UdpConnectionStrategy::onResolved);
}

void UdpConnectionStrategy::onResolved(const QHostInfo &info)
{
    m_lookupId = -1;
    const QList<QHostAddress> addresses = info.addresses();
    if (info.error() != QHostInfo::NoError || addresses.isEmpty()) {
        emit errorOccurred(info.errorString());
        return;
    }
    // IPv4 first: the relay is an IPv4 service unless it has only IPv6.
    m_targetAddress = addresses.constFirst();
    for (const QHostAddress &address : addresses) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol) {
            m_targetAddress = address;
            break;
        }
    }
    registerWithRelay();
}

void UdpConnectionStrategy::registerWithRelay()
{
    {
        // No job runs while the socket is closed (cleanup waits for it), so
        // this lock is free.
        QMutexLocker lock(&m_sendLock);
        if (m_socket.state() != QAbstractSocket::UnconnectedState)
            return;
        const bool v6 = m_targetAddress.protocol() == QAbstractSocket::IPv6Protocol;
        if (!m_socket.bind(v6 ? QHostAddress::AnyIPv6 : QHostAddress::AnyIPv4, 0))
            return;
        m_socket.writeDatagram("SREG\n" + m_roomCode.toUtf8() + '\n', m_targetAddress,
                               m_targetPort);
        m_registered = true;
    }
    emit connected();
}

void UdpConnectionStrategy::onRegistrationResponse()
{
    // Announced before trying the lock: a job that holds it sees the flag
    // when it lets go and has the answers read then.
    m_readPending = true;
    if (!m_sendLock.tryLock())
        return;
    m_readPending = false;
    int plays = 0;
    while (m_socket.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_socket.receiveDatagram(m_socket.pendingDatagramSize());
        // Only the relay we registered with may start the stream.
        const bool fromTarget =
            datagram.senderAddress().isEqual(m_targetAddress, QHostAddress::ConvertV4MappedToIPv4)
            && datagram.senderPort() == m_targetPort;
        if (fromTarget && datagram.data().startsWith("PLAY\n"))
            ++plays;
    }
    m_sendLock.unlock();
    for (int i = 0; i < plays; ++i)
        emit firstReceiverConnected();
}

void UdpConnectionStrategy::sendImage(const QByteArray &image)
{
    if (!m_sendJob.isFinished())
        return; // one frame at a time: this one is dropped
    m_sendJob = QtConcurrent::run([this, image] { sendFrame(image); });
}

void UdpConnectionStrategy::sendFrame(const QByteArray &image)
{
    QMutexLocker lock(&m_sendLock);
    sendFrameLocked(image);
    lock.unlock();
    // Answers the GUI thread could not read while this job sent.
    if (m_readPending.exchange(false))
        QMetaObject::invokeMethod(this, &UdpConnectionStrategy::onRegistrationResponse,
                                  Qt::QueuedConnection);
}

void UdpConnectionStrategy::sendFrameLocked(const QByteArray &image)
{
    // Never let the job open the socket: it belongs to the GUI thread.
    if (m_socket.state() != QAbstractSocket::BoundState)
        return;
    const qsizetype size = image.size();
    quint16 count = quint16((size - 1 + m_payloadSize) / m_payloadSize);
    if (count == 0)
        count = 1;
    const quint32 frame = m_nextFrameNumber++;
    const quint32 time = quint32(QDateTime::currentSecsSinceEpoch());
    for (quint16 index = 0; index < count; ++index) {
        const qsizetype offset = qsizetype(index) * m_payloadSize;
        QByteArray datagram;
        datagram.reserve(m_headerSize + m_payloadSize);
        datagram.append(m_magic);
        appendBigEndian32(datagram, frame);
        appendBigEndian16(datagram, index);
        appendBigEndian16(datagram, count);
        appendBigEndian32(datagram, time);
        if (offset < size)
            datagram.append(image.constData() + offset,
                            qMin<qsizetype>(m_payloadSize, size - offset));
        m_socket.writeDatagram(datagram, m_targetAddress, m_targetPort);
        if (datagram.size() > kUdpPacedDatagramBytes)
            QThread::msleep(1);
    }
    emit imageSent();
}

void UdpConnectionStrategy::cleanup()
{
    if (m_lookupId >= 0) {
        QHostInfo::abortHostLookup(m_lookupId);
        m_lookupId = -1;
    }
    m_sendJob.waitForFinished();
    finish();
}

void UdpConnectionStrategy::finish()
{
    QMutexLocker lock(&m_sendLock);
    if (!m_roomCode.isEmpty() && m_socket.state() == QAbstractSocket::BoundState)
        m_socket.writeDatagram("SFINISH\n" + m_roomCode.toUtf8() + '\n', m_targetAddress,
                               m_targetPort);
    m_socket.close();
    m_registered = false;
}

bool UdpConnectionStrategy::isConnected() const
{
    return m_registered;
}
