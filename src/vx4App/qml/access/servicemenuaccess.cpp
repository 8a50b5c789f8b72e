#include "servicemenuaccess.h"

#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QSettings>

ServiceMenuAccess::ServiceMenuAccess(QObject *parent)
    : QObject(parent)
    , m_lockedUntil(QDeadlineTimer(0))
{
}

QString ServiceMenuAccess::codeFor(const QByteArray &secret, QDate date)
{
    const QByteArray mac = QMessageAuthenticationCode::hash(
        date.toString(Qt::ISODate).toLatin1(), secret, QCryptographicHash::Sha256);
    // Dynamic truncation as in one-time passwords: four bytes chosen by the
    // last nibble, sign bit dropped.
    const int offset = mac.at(mac.size() - 1) & 0x0f;
    const quint32 bits = (quint32(quint8(mac.at(offset))) & 0x7f) << 24
                         | quint32(quint8(mac.at(offset + 1))) << 16
                         | quint32(quint8(mac.at(offset + 2))) << 8
                         | quint32(quint8(mac.at(offset + 3)));
    return QStringLiteral("%1").arg(bits % 10000, 4, 10, QLatin1Char('0'));
}

QByteArray ServiceMenuAccess::secret()
{
    if (!m_secret.isEmpty())
        return m_secret;
    QSettings settings;
    QByteArray stored = QByteArray::fromHex(settings.value(QLatin1String(secretKey)).toByteArray());
    if (stored.size() < 16) {
        stored.resize(32);
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(stored.data()),
                                              stored.size() / int(sizeof(quint32)));
        settings.setValue(QLatin1String(secretKey), stored.toHex());
        settings.sync();
    }
    m_secret = stored;
    return m_secret;
}

int ServiceMenuAccess::secondsLocked() const
{
    const qint64 left = m_lockedUntil.remainingTime();
    return left <= 0 ? 0 : int((left + 999) / 1000);
}

int ServiceMenuAccess::check(const QString &code)
{
    if (!m_lockedUntil.hasExpired())
        return Locked;
    if (code == codeFor(secret(), QDate::currentDate())) {
        m_failures = 0;
        return Accepted;
    }
    ++m_failures;
    if (m_failures >= freeAttempts) {
        const int doublings = qMin(m_failures - freeAttempts, 20);
        const qint64 lock = qMin<qint64>(qint64(m_firstLockMs) << doublings, maxLockMs);
        m_lockedUntil = QDeadlineTimer(lock);
    }
    return Rejected;
}
