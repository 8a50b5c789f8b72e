#include "devicesearcher.h"

#include "constants/devicesearchports.h"
#include "services/crashdump/crashdumpwriter.h"
#include "shared/logging.h"
#include "shared/network/networkdevicescanner.h"
#include "shared/network/networkinterfacesource.h"

#include <QJsonObject>
#include <QMetaObject>
#include <QNetworkAddressEntry>
#include <QNetworkInterface>
#include <QSet>
#include <QStringList>
#include <QThread>
#include <QThreadPool>

namespace {
const QStringList &ignoredInterfacePrefixes()
{
    static const QStringList prefixes = {
        QStringLiteral("pdp_ip"), QStringLiteral("utun"),  QStringLiteral("ipsec"),
        QStringLiteral("awdl"),   QStringLiteral("llw"),   QStringLiteral("rmnet"),
        QStringLiteral("ccmni"),  QStringLiteral("tun"),   QStringLiteral("tap"),
        QStringLiteral("ppp"),    QStringLiteral("bridge"), QStringLiteral("docker")};
    return prefixes;
}
}

DeviceSearcher::DeviceSearcher(QObject *parent) : QObject(parent)
{
    m_scannerCount = QThreadPool::globalInstance()->maxThreadCount();
    m_ports << DeviceSearchPorts::KKT << DeviceSearchPorts::PRINTER << DeviceSearchPorts::SCALES
            << DeviceSearchPorts::ACQUIRING;
    connect(&m_bluetooth, &VxBluetoothScanner::deviceDiscovered, this,
            &DeviceSearcher::onBluetoothDevice);
    connect(this, &DeviceSearcher::started, &m_bluetooth, &VxBluetoothScanner::start);
}

DeviceSearcher::~DeviceSearcher()
{
    stop();
}

bool DeviceSearcher::isUsableInterface(const NetworkInterfaceRecord &iface)
{
    const auto flags = iface.flags;
    if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning)
        || flags.testFlag(QNetworkInterface::IsLoopBack)
        || flags.testFlag(QNetworkInterface::IsPointToPoint))
        return false;
    for (const QString &prefix : ignoredInterfacePrefixes()) {
        if (iface.name.startsWith(prefix, Qt::CaseSensitive))
            return false;
    }
    return iface.type == QNetworkInterface::Ethernet || iface.type == QNetworkInterface::Wifi
           || iface.type == QNetworkInterface::Unknown;
}

QList<QHostAddress> DeviceSearcher::hostsInSubnet(const QHostAddress &address,
                                                  const QHostAddress &netmask)
{
    bool addressOk = false;
    bool maskOk = false;
    const quint32 ip = address.toIPv4Address(&addressOk);
    quint32 mask = netmask.toIPv4Address(&maskOk);
    if (!addressOk || !maskOk)
        return {};
    if ((ip & 0xFFFF0000u) == 0xA9FE0000u) // 169.254.0.0/16
        return {};
    quint64 size = quint64(~mask) + 1;
    if (size < 4) // /31 and /32 leave no host between network and broadcast
        return {};
    if (size > 1024) {
        // A large subnet is cut to the /24 around the address.
        mask = 0xFFFFFF00u;
        size = 256;
    }
    const quint32 network = ip & mask;
    const quint32 broadcast = network | ~mask;
    QList<QHostAddress> hosts;
    hosts.reserve(qsizetype(size) - 2);
    for (quint32 host = network + 1; host < broadcast; ++host)
        hosts.append(QHostAddress(host));
    return hosts;
}

QList<QHostAddress> DeviceSearcher::hostSlice(int from, int to) const
{
    const int end = qMin(to, int(m_hosts.size()));
    if (from >= end)
        return {};
    return m_hosts.mid(from, end - from);
}

QHostAddress DeviceSearcher::localAddress(const QList<QHostAddress> &addresses) const
{
    for (const QHostAddress &address : addresses) {
        if (address.toString().contains(QLatin1String("192.168")))
            return address;
    }
    return QHostAddress();
}

void DeviceSearcher::setRangeIP()
{
    m_hosts.clear();
    QSet<quint32> seen;
    const auto interfaces = networkInterfaceRecords();
    for (const NetworkInterfaceRecord &iface : interfaces) {
        if (!isUsableInterface(iface))
            continue;
        for (const QNetworkAddressEntry &entry : iface.entries) {
            if (entry.ip().protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            const auto hosts = hostsInSubnet(entry.ip(), entry.netmask());
            for (const QHostAddress &host : hosts) {
                if (!seen.contains(host.toIPv4Address())) {
                    seen.insert(host.toIPv4Address());
                    m_hosts.append(host);
                }
            }
        }
    }
    VX_DEBUG("[NETWORK] op=scan-range hosts=" << m_hosts.size());
}

QString DeviceSearcher::rangeLocal()
{
    // Every address of an interface that is up, as the system lists them.
    QList<QHostAddress> addresses;
    const auto interfaces = networkInterfaceRecords();
    for (const NetworkInterfaceRecord &iface : interfaces) {
        if (!iface.flags.testFlag(QNetworkInterface::IsUp))
            continue;
        for (const QNetworkAddressEntry &entry : iface.entries)
            addresses.append(entry.ip());
    }
    const QHostAddress local = localAddress(addresses);
    if (local.isNull())
        return QString();
    QStringList parts = local.toString().split(QLatin1Char('.'));
    while (parts.size() < 4)
        parts.append(QString());
    parts[3] = QStringLiteral("0");
    const QString first = parts.join(QLatin1Char('.'));
    parts[3] = QStringLiteral("255");
    const QString last = parts.join(QLatin1Char('.'));
    return first + QLatin1Char('-') + last;
}

void DeviceSearcher::start()
{
    // A new search replaces a running one, so no thread or scanner is left behind.
    if (m_isStart)
        stop();

    m_bluetoothKeysSeen.clear();
    setRangeIP();
    if (m_hosts.isEmpty())
        return;

    const int scannerCount = qMax(1, m_scannerCount);
    const int perScanner = int((m_hosts.size() + scannerCount - 1) / scannerCount);
    m_finishedScanners = 0;

    m_thread = new QThread(this);
    m_thread->setObjectName(QStringLiteral("device-searcher"));
    // Runs in the new thread before anything else does.
    connect(m_thread, &QThread::started, m_thread, &CrashDumpWriter::guardThread,
            Qt::DirectConnection);
    m_thread->start(QThread::InheritPriority);

    for (int i = 0; i < scannerCount; ++i) {
        const int from = i * perScanner;
        auto *scanner = new NetworkDeviceScanner(hostSlice(from, from + perScanner), m_ports);
        scanner->moveToThread(m_thread);
        m_scanners.append(scanner);
        connect(scanner, &NetworkDeviceScanner::newDevice, this,
                &DeviceSearcher::onScannerDevice);
        connect(scanner, &NetworkDeviceScanner::finished, this,
                &DeviceSearcher::onScannerFinished);
        QMetaObject::invokeMethod(scanner, &NetworkDeviceScanner::start, Qt::QueuedConnection);
    }

    m_isStart = true;
    emit started();
    emit isStartChanged();
}

void DeviceSearcher::stop()
{
    if (!m_isStart)
        return;
    m_bluetooth.stop();

    for (NetworkDeviceScanner *scanner : std::as_const(m_scanners)) {
        QMetaObject::invokeMethod(scanner, &NetworkDeviceScanner::stop,
                                  Qt::BlockingQueuedConnection);
        disconnect(scanner, nullptr, this, nullptr);
        scanner->deleteLater();
    }
    m_scanners.clear();

    if (m_thread) {
        m_thread->quit();
        m_thread->wait();
        m_thread->deleteLater();
        m_thread = nullptr;
    }

    m_hosts.clear();
    m_isStart = false;
    emit stopped();
    emit isStartChanged();
}

// A report queued by a scanner before stop() may still arrive afterwards; only
// the scanners of the current search count.
bool DeviceSearcher::isCurrentScanner(QObject *scanner) const
{
    return m_scanners.contains(static_cast<NetworkDeviceScanner *>(scanner));
}

void DeviceSearcher::onScannerDevice(const QJsonObject &device)
{
    if (isCurrentScanner(sender()))
        emit deviceSearched(device);
}

void DeviceSearcher::onScannerFinished()
{
    if (isCurrentScanner(sender()) && ++m_finishedScanners == m_scanners.size())
        emit finished();
}

void DeviceSearcher::onBluetoothDevice(const BluetoothDevice &device)
{
    const QString key = device.key();
    if (m_bluetoothKeysSeen.contains(key))
        return;
    m_bluetoothKeysSeen.insert(key);
    emit deviceSearched(QJsonObject{{QStringLiteral("ip"), QString()},
                                    {QStringLiteral("port"), QString()},
                                    {QStringLiteral("macAddress"), device.address},
                                    {QStringLiteral("connectionType"), QStringLiteral("bluetooth")},
                                    {QStringLiteral("type"), QStringLiteral("undefined")}});
}
