#pragma once

#include <QByteArray>
#include <QDate>
#include <QDeadlineTimer>
#include <QObject>
#include <QtQml/qqmlregistration.h>

// Guards the hidden service menu. Its four-digit code is an HMAC of today's
// date under the secret of the point's displays (see ServiceMenuCode), so
// knowing the date is not enough; support works the code out with the
// program vx4ServiceCode. After a few wrong codes every further try waits out
// a lock that doubles with each miss.
class ServiceMenuAccess : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    enum Result { Accepted, Rejected, Locked };
    Q_ENUM(Result)

    // Settings key of the secret, hex digits. An installer sets one value for
    // all displays of a point; only where it is missing is a random one made
    // and stored. The secret is never logged or shown.
    static constexpr const char *secretKey = "service_menu_secret";
    // Wrong codes allowed before the first lock.
    static constexpr int freeAttempts = 3;
    static constexpr int maxLockMs = 15 * 60 * 1000;

    explicit ServiceMenuAccess(QObject *parent = nullptr);

    // Compares `code` with today's code. While locked, the code is not even
    // looked at.
    Q_INVOKABLE int check(const QString &code);
    // Whole seconds (rounded up) until the next try is looked at; 0 if free.
    Q_INVOKABLE int secondsLocked() const;

    static QString codeFor(const QByteArray &secret, QDate date);

    // For tests and tools: the secret to use instead of the stored one, and
    // the first lock's length.
    void setSecret(const QByteArray &secret) { m_secret = secret; }
    void setFirstLockMs(int ms) { m_firstLockMs = ms; }

private:
    QByteArray secret();

    QByteArray m_secret;
    int m_failures = 0;
    int m_firstLockMs = 30 * 1000;
    QDeadlineTimer m_lockedUntil;
};
