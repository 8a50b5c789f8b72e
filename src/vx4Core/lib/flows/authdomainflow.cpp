#include "authdomainflow.h"

#include "appcore/appenv.h"
#include "flows/flowfactory.h"
#include "repos/envrepo.h"
#include "services/vxapi/vxapiexception.h"
#include "services/vxapi/vxapiservice.h"
#include "shared/failurehandler.h"

#include <QCoreApplication>
#include <QRegularExpression>

VX_REGISTER_FLOW("auth_domain", AuthDomainFlow)

namespace {
const QString kDomainKey = QStringLiteral("domain");
// The server's answer that a terminal with this uuid is registered already.
constexpr int kAlreadyRegistered = 1003;

QString authDomainTr(const char *text)
{
    return QCoreApplication::translate("AuthDomainFlow", text);
}

QFuture<QList<QJSValue>> finished(QList<QJSValue> values)
{
    return QtFuture::makeReadyFuture(std::move(values));
}

void logRegistrationFailure(const AppException &e, const FlowSite &site)
{
    logging::LineBuilder line;
    line << "[FLOW][AUTHDOMAIN] status=error msg=" << e.message();
    logMessage(line.text(), site.file, site.function.constData(), site.line, site.level);
}
}

AuthDomainFlow::AuthDomainFlow(AppEnv *env, const AppServices &services, QJsonObject args)
    : IFlow(env, services, std::move(args), QStringLiteral("auth_domain_flow")),
      m_api(services.apiService),
      m_domain(parseDomain(m_args.text(kDomainKey)))
{
}

QString AuthDomainFlow::parseDomain(const QString &text)
{
    static const QRegularExpression firstLabel(QStringLiteral("^(?:https?://)?([^.]+)"),
                                               QRegularExpression::CaseInsensitiveOption);
    const QString trimmed = text.trimmed();
    const QRegularExpressionMatch match = firstLabel.match(trimmed);
    return match.hasMatch() ? match.captured(1).toLower() : trimmed;
}

QFuture<QList<QJSValue>> AuthDomainFlow::run()
{
    // The reduced domain becomes part of the server's host name: refuse
    // anything else before a request goes out or a variable changes.
    if (!VXApiService::isValidDomainText(m_domain))
        return finished({QJSValue(authDomainTr("Невалидный домен")), QJSValue(QString())});
    return runOnce(true);
}

QFuture<QList<QJSValue>> AuthDomainFlow::runOnce(bool mayRetry)
{
    if (m_env->pointDomain.get().isEmpty())
        return requestRegistration(mayRetry);
    return requestToken();
}

// The continuations run where the API service finishes its futures, the GUI
// thread, so the write uses that thread's connection and the variables
// change on their own thread.
QFuture<QList<QJSValue>> AuthDomainFlow::requestToken()
{
    const QFuture<QList<QJSValue>> signedIn = m_api->requestToken(m_domain).then(
        QtFuture::Launch::Sync, [this](const QJsonObject &) {
            ENVRepo::insertENV(kDomainKey, m_domain);
            m_env->deviceUuid.locked = true;
            m_env->serverHost.locked = true;
            m_env->pointDomain.locked = true;
            return QList<QJSValue>{QJSValue(false)};
        });
    return onFailure(signedIn, [](const AppException &e) {
        const auto *server = dynamic_cast<const VXAPIException *>(&e);
        if (server && server->hasBusinessCode())
            return QList<QJSValue>{QJSValue(e.message()), QJSValue(e.description())};
        return QList<QJSValue>{QJSValue(authDomainTr("Не удалось подключиться к серверу.")),
                               QJSValue(authDomainTr("Работа в режиме онлайн невозможна."))};
    });
}

QFuture<QList<QJSValue>> AuthDomainFlow::requestRegistration(bool mayRetry)
{
    static const FlowSite serverSite =
        FlowSite::at(logging::baseName(__FILE__), "AuthDomainFlow::run()", __LINE__, 3, 4);
    static const FlowSite otherSite =
        FlowSite::at(logging::baseName(__FILE__), "AuthDomainFlow::run()", __LINE__, 3, 6);

    const QFuture<QFuture<QList<QJSValue>>> sent = m_api->requestRegistration(m_domain).then(
        QtFuture::Launch::Sync, [](const QJsonObject &) {
            return finished({QJSValue(authDomainTr("Запрос на регистрацию отправлен"))});
        });
    return onFailure(sent, [this, mayRetry](const AppException &e) {
               const auto *server = dynamic_cast<const VXAPIException *>(&e);
               if (!server) {
                   logRegistrationFailure(e, otherSite);
                   return finished({QJSValue(e.message())});
               }
               if (server->code() != kAlreadyRegistered) {
                   logRegistrationFailure(e, serverSite);
                   return finished({QJSValue(e.message())});
               }
               // Registered already: adopt the domain and ask for a token,
               // once. A variable that did not take the domain (it is locked)
               // would send the flow round again.
               m_env->pointDomain.set(m_domain);
               if (!mayRetry || m_env->pointDomain.get().isEmpty())
                   return finished({QJSValue(e.message())});
               return runOnce(false);
           })
        .unwrap();
}
