#pragma once

#include "flows/iflow.h"

class IPointService;

// Signs this terminal in to the maker's server under the point's domain: a
// terminal without a domain asks to be registered, one with a domain asks
// for a token; a granted token stores the domain and locks the domain, host
// and device uuid for the rest of the process.
class AuthDomainFlow : public IFlow
{
public:
    AuthDomainFlow(AppEnv *env, const AppServices &services, QJsonObject args);

    // [false] signed in; ["Запрос на регистрацию отправлен"] registration
    // asked for; [message] a failed registration; [message, description]
    // a refused token or an invalid domain.
    QFuture<QList<QJSValue>> run() override;

    // The first label of a typed address, lower-cased: an optional
    // "http://" or "https://" and everything from the first "." are
    // dropped. A text that starts with "." is kept as typed (trimmed).
    static QString parseDomain(const QString &text);

private:
    QFuture<QList<QJSValue>> runOnce(bool mayRetry);
    QFuture<QList<QJSValue>> requestToken();
    QFuture<QList<QJSValue>> requestRegistration(bool mayRetry);

    IPointService *m_api; // not owned
    QString m_domain;     // the reduced "domain" argument
};
