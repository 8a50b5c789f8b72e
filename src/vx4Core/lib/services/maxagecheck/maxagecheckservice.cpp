#include "services/maxagecheck/maxagecheckservice.h"

#include "appcore/appenv.h"
#include "entities/sync.h"
#include "models/syncmodel.h"
#include "repos/entityrepo.h"
#include "services/vxapi/networkrequester.h"
#include "services/vxapi/replybody.h"
#include "services/vxapi/vxapi.h"
#include "shared/exceptions.h"
#include "shared/logging.h"

#include <QDateTime>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThreadPool>
#include <QUrl>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>
#include <atomic>

struct MaxAgeCheckService::ApiRequestResult
{
    MaxLog maxLog;
    bool isOk = false; // the reply carried no network or HTTP error
    QString errorDetails;
};

namespace {
constexpr auto kMaxAgePushError = static_cast<IService::PushType>(1);
constexpr auto kMaxAgePushEntityFailed = static_cast<IService::PushType>(3);

std::atomic<bool> g_maxAgeAcceptLoopbackHttp{false};

// Tokens travel only over TLS; the test switch lets a loopback stand-in in.
bool maxAgeUrlAccepted(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http") || !g_maxAgeAcceptLoopbackHttp.load())
        return false;
    const QHostAddress address(url.host());
    return (!address.isNull() && address.isLoopback())
        || url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0;
}

QString maxAgeNewUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QJsonValue maxAgeField(const QJsonObject &root, std::initializer_list<const char *> path)
{
    QJsonValue value = root;
    for (const char *key : path)
        value = value.toObject().value(QLatin1String(key));
    return value;
}
}

MaxAgeCheckService::MaxAgeCheckService(AppEnv *env, QObject *parent)
    : IService(parent), m_env(env)
{
    // A changed configuration counts from the next check on, in the thread
    // that changed it.
    connect(&env->maxConfig, &PrivateEnvVariable::changed, this, &MaxAgeCheckService::run,
            Qt::DirectConnection);
}

void MaxAgeCheckService::setAcceptLoopbackHttp(bool accept)
{
    g_maxAgeAcceptLoopbackHttp.store(accept);
}

bool MaxAgeCheckService::isStatePortalCode(const QByteArray &code)
{
    return code.contains("gosuslugi.ru");
}

void MaxAgeCheckService::run()
{
    const MaxConfig config = m_env->maxConfig.get();
    auto tokens = QSharedPointer<Tokens>::create();
    for (auto it = config.legal_entities.constBegin(); it != config.legal_entities.constEnd(); ++it) {
        const QJsonObject entity = it.value().toObject();
        const QJsonValue active = entity.value(QLatin1String("is_active"));
        if (!active.isBool() || !active.toBool())
            continue;
        tokens->insert(it.key(), entity.value(QLatin1String("token")).toString());
    }
    QMutexLocker lock(&m_mutex);
    m_tokens = tokens;
}

void MaxAgeCheckService::stop() {}

QFuture<MaxLog> MaxAgeCheckService::check(const QByteArray &code)
{
    bool noTokens = true;
    {
        QMutexLocker lock(&m_mutex);
        noTokens = !m_tokens || m_tokens->isEmpty();
    }
    if (noTokens) {
        emit push(kMaxAgePushError, tr("Не задан ни один токен интеграции с MAX ID"), true);
        return QtFuture::makeReadyFuture(MaxLog());
    }
    if (!maxAgeUrlAccepted(QUrl(m_env->maxConfig.get().url, QUrl::TolerantMode))) {
        VX_WARNING("[MAXAGECHECKSERVICE] op=check status=error msg=" << QStringLiteral("url")
                                                                     << " descr="
                                                                     << QStringLiteral("not https"));
        emit push(kMaxAgePushError, tr("Адрес MAX ID должен начинаться с https://"), true);
        return QtFuture::makeReadyFuture(MaxLog());
    }
    return QtConcurrent::run(QThreadPool::globalInstance(),
                             [this, code] { return checkAllLegalEntities(code); });
}

MaxLog MaxAgeCheckService::checkAllLegalEntities(const QByteArray &code)
{
    MaxLog result;
    QSharedPointer<const Tokens> tokens;
    {
        QMutexLocker lock(&m_mutex);
        tokens = m_tokens;
    }
    if (!tokens)
        return result;

    try {
        for (auto it = tokens->constBegin(); it != tokens->constEnd(); ++it) {
            const ApiRequestResult answer = getMaxApiResponse(it.value(), code);
            result = answer.maxLog;
            if (answer.isOk && answer.errorDetails.isEmpty())
                break;
            const QString name = m_env->legalEntityModel.getByUuid(it.key()).name;
            emit push(kMaxAgePushEntityFailed,
                      tr("Не удалась проверить MAX ID у юр.лица: %1. Ошибка: %2")
                          .arg(name, answer.errorDetails),
                      true);
        }
        EntityRepo::insert(result).waitForFinished();
    } catch (const AppException &e) {
        VX_WARNING("[MAXAGECHECKSERVICE] op=check status=error msg=" << e.message()
                                                                     << " descr=" << e.description());
        return result;
    }

    Sync row;
    row.uuid = maxAgeNewUuid();
    row.entity_uuid = result.uuid;
    row.name = MaxLog::TABLE_NAME;
    row.body = result.toJson();
    row.is_sync = false;
    row.updated_by = m_env->currentUser.get().id;
    row.updated_at = QDateTime::currentSecsSinceEpoch();
    m_env->syncModel->insert(QList<Sync>{row}); // not awaited: the journal logs its own failure
    return result;
}

QString MaxAgeCheckService::storedResponseBody(const QByteArray &body)
{
    if (body.size() <= maxStoredBodyBytes)
        return QString::fromUtf8(body);
    // Cut before a UTF-8 continuation byte, so no character is split.
    qsizetype kept = maxStoredBodyBytes;
    while (kept > 0 && (uchar(body.at(kept)) & 0xC0) == 0x80)
        --kept;
    return QString::fromUtf8(body.left(kept))
         + QStringLiteral("\n[cut: %1 of %2 bytes kept]").arg(kept).arg(body.size());
}

MaxAgeCheckService::ApiRequestResult
MaxAgeCheckService::getMaxApiResponse(const QString &token, const QByteArray &code)
{
    // The address is read for every request, so a corrected one counts at once.
    QUrl url(m_env->maxConfig.get().url, QUrl::TolerantMode);
    if (!maxAgeUrlAccepted(url))
        throw TextException(tr("Адрес MAX ID должен начинаться с https://"), QString());
    const QString session = QString::fromUtf8(code);
    url.setQuery(QLatin1String("session_id=") + QString::fromLatin1(QUrl::toPercentEncoding(session))
                     + QLatin1String("&verification_details=true"),
                 QUrl::StrictMode);

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader(QByteArrayLiteral("Authorization"), token.toLocal8Bit());

    struct Taken
    {
        QByteArray body;
        QNetworkReply::NetworkError error = QNetworkReply::NoError;
    };
    // Redirects stay on the service's own origin (NetworkRequester), so the
    // token goes nowhere else; the answer is bounded like the server API's
    // and was read piece by piece as it arrived. On the application thread
    // only the finished reply is taken apart.
    QFuture<Taken> reply = NetworkRequester::get(request, false, VXAPI::defaultMaxReplyBytes)
                               .then(QtFuture::Launch::Sync, [](QNetworkReply *finished) {
                                   Taken taken;
                                   taken.body = ReplyBody::bodyOf(finished);
                                   taken.error = finished->error();
                                   finished->deleteLater();
                                   return taken;
                               });
    reply.waitForFinished(); // rethrows a failure of the request path
    if (reply.isCanceled() || reply.resultCount() == 0)
        throw TextException(tr("Запрос к MAX ID прерван"), QString());
    const Taken taken = reply.takeResult();

    ApiRequestResult result;
    MaxLog &log = result.maxLog;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    log.uuid = maxAgeNewUuid();
    log.set_order_uuid(m_env->selectedOrder.get().uuid);
    log.set_session_id(session);
    log.created_at = now;
    log.updated_at = now;

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(taken.body, &parseError);
    const QJsonObject answer = document.object();
    log.set_response_body(storedResponseBody(taken.body));

    if (taken.error != QNetworkReply::NoError) {
        log.set_is_adult(false);
        log.set_response_is_ok(false);
        result.isOk = false;
        result.errorDetails = maxAgeField(answer, {"error", "details"}).toString();
        VX_DEBUG("[MAXCHECKAGESERVICE][CHECKAGETASK] op=check status=err msg="
                 << result.errorDetails);
    } else if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        // Only a readable answer confirms an age.
        log.set_is_adult(false);
        log.set_response_is_ok(false);
        result.isOk = true;
        result.errorDetails = QStringLiteral("invalid answer");
        VX_DEBUG("[MAXCHECKAGESERVICE][CHECKAGETASK] op=check status=err msg="
                 << result.errorDetails);
    } else {
        log.set_is_adult(true);
        log.set_response_is_ok(true);
        log.set_sign(
            maxAgeField(answer, {"data", "verification_details", "raw_data", "sign"}).toString());
        result.isOk = true;
        VX_DEBUG("[MAXCHECKAGESERVICE][CHECKAGETASK] op=check status=success msg="
                 << log.response_body);
    }
    log.set_request_id(maxAgeField(answer, {"metadata", "request_id"}).toString());
    return result;
}
