#include "servicemenuaccess.h"

#include "servicemenucode.h"
#include "shared/logging.h"

#include <QRandomGenerator>
#include <QSettings>

namespace {
QByteArray randomServiceMenuSecret()
{
    QByteArray secret(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(secret.data()),
                                          secret.size() / int(sizeof(quint32)));
    return secret;
}
}

ServiceMenuAccess::ServiceMenuAccess(QObject *parent)
    : QObject(parent)
    , m_lockedUntil(QDeadlineTimer(0))
{
}

QString ServiceMenuAccess::codeFor(const QByteArray &secret, QDate date)
{
    return ServiceMenuCode::forDate(secret, date);
}

QByteArray ServiceMenuAccess::secret()
{
    if (!m_secret.isEmpty())
        return m_secret;
    QSettings settings;
    const QVariant stored = settings.value(QLatin1String(secretKey));
    if (stored.isValid()) {
        m_secret = ServiceMenuCode::secretFromHex(stored.toString());
        if (m_secret.isEmpty()) {
            // Not overwritten: the installer's value stays for them to mend;
            // until then a secret nobody knows keeps the menu closed.
            VX_WARNING("[SERVICE_MENU] op=secret status=error msg=\"the stored secret is not hex digits\"");
            m_secret = randomServiceMenuSecret();
        }
        return m_secret;
    }
    m_secret = randomServiceMenuSecret();
    settings.setValue(QLatin1String(secretKey), QString::fromLatin1(m_secret.toHex()));
    settings.sync();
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
