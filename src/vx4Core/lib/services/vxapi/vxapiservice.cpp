#include "services/vxapi/vxapiservice.h"

#include "services/vxapi/iapiserviceenv.h"
#include "services/vxapi/vxapi.h"
#include "services/vxapi/vxapiexception.h"
#include "shared/compression/kktlogsarchive.h"
#include "shared/contextcontinuation.h"
#include "shared/datapaths.h"
#include "shared/failurehandler.h"
#include "shared/logging.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGeoPositionInfoSource>
#include <QGuiApplication>
#include <QMetaEnum>
#include <QPointer>
#include <QScreen>

namespace {
QFuture<QJsonObject> invalidDomain()
{
    return QtFuture::makeExceptionalFuture<QJsonObject>(
        TextException(VXApiService::tr("Невалидный домен"), QString()));
}

// The domain part of a stored or typed text ("domain" or "domain/uuid").
QString domainPart(const QString &text)
{
    return text.section(QLatin1Char('/'), 0, 0);
}
}

VXApiService::VXApiService(IApiServiceEnv *env, VXAPI *api, QObject *parent)
    : IPointService(parent), m_env(env), m_api(api)
{
    connect(&m_checkOnlineTimer, &QTimer::timeout, this, &VXApiService::checkOnline);

    m_api->setVersion(m_env->versionName(), m_env->versionCode());
    m_api->setAppName(m_env->shortAppName(), m_env->longAppName());

    connect(m_api, &VXAPI::errorRequest, this, &VXApiService::increaseApiError);
    connect(m_api, &VXAPI::accessRejected, this, &VXApiService::onAccessRejected);
    connect(m_api, &VXAPI::successRequest, this, [this] { m_apiErrorCount = 0; });

    // The environment applies the command line after this service is built,
    // so the options arrive here as changes.
    connect(m_env, &IApiServiceEnv::hostChanged, m_env,
            [api = m_api](const QString &host) { api->setHost(host); });
    connect(m_env, &IApiServiceEnv::useHttpsChanged, this, &VXApiService::setUseHttps);
    connect(m_env, &IApiServiceEnv::ignoreSslErrorChanged, this, &VXApiService::setIgnoreSslErrors);
}

void VXApiService::setUseHttps(bool useHttps)
{
    m_useHttps = useHttps;
    m_api->setUseHttps(useHttps);
}

void VXApiService::setIgnoreSslErrors(bool ignoreSslErrors)
{
    m_ignoreSslErrors = ignoreSslErrors;
    m_api->setIgnoreSslErrors(ignoreSslErrors);
}

// --- sign-in ---------------------------------------------------------------

bool VXApiService::isValidDomainText(const QString &text)
{
    if (!text.contains(QLatin1Char('/')))
        return VXAPI::isValidDomain(text);
    const QStringList parts = text.split(QLatin1Char('/'));
    return VXAPI::isValidDomain(parts.at(0)) && !parts.at(1).isEmpty();
}

std::optional<QString> VXApiService::applySupportMode(const QString &text)
{
    if (!isValidDomainText(text))
        return std::nullopt;
    if (!text.contains(QLatin1Char('/')))
        return text;

    const QStringList parts = text.split(QLatin1Char('/'));
    const QString domain = parts.at(0);
    const QString uuid = parts.at(1);
    m_env->setSupportLogin(true);
    m_api->enableSupportMode();
    m_env->setUuid(uuid);
    m_env->disableSyncJournal();
    return domain;
}

QFuture<QJsonObject> VXApiService::requestRegistration(const QString &domain)
{
    const std::optional<QString> sent = applySupportMode(domain);
    if (!sent)
        return invalidDomain();
    return m_api->requestRegistration(*sent, m_env->uuid());
}

QFuture<QJsonObject> VXApiService::requestToken(const QString &domain)
{
    const std::optional<QString> sent = applySupportMode(domain);
    if (!sent)
        return invalidDomain();

    QPointer<VXApiService> self(this);
    const QFuture<QFuture<QJsonObject>> signedIn = m_api->requestToken(*sent, m_env->uuid())
        .then(QtFuture::Launch::Sync,
              [self](const QJsonObject &answer) {
                  if (self) {
                      if (answer.value(QLatin1String("is_outdated")).toBool(false))
                          emit self->error(tr("У вас устаревшая версия программы"),
                                           tr("Ваша версия устарела и скоро перестанет работать. "
                                              "Обновите программу"));
                      self->m_env->setOnline(true);
                      self->m_loggedIn = true;
                      emit self->logged();
                  }
                  return QtFuture::makeReadyFuture(answer);
              });
    return onFailure(signedIn, qApp,
                     [self](const AppException &e) {
                         const auto *server = dynamic_cast<const VXAPIException *>(&e);
                         if (server && server->isRejected()) {
                             VX_WARNING("[VXAPISERVICE] op=requestToken status=rejected code="
                                        << server->code() << " http=" << server->httpStatus()
                                        << " msg=" << server->message());
                             return QtFuture::makeExceptionalFuture<QJsonObject>(e);
                         }
                         if (self)
                             self->workOffline();
                         return QtFuture::makeReadyFuture(QJsonObject());
                     })
        .unwrap();
}

void VXApiService::workOffline()
{
    m_env->setOnline(false);
    m_loggedIn = true;
    emit logged();
    emit error(tr("Не удалось подключиться к серверу"), tr("Работа в режиме онлайн невозможна"));
    m_checkOnlineTimer.start(m_env->checkOnlineTimeout());
}

void VXApiService::checkOnline()
{
    const QString domain = domainPart(m_env->domain());
    if (!VXAPI::isValidDomain(domain))
        return; // nothing sensible to ask; the next tick tries again
    // The answer may come after this service is gone (at quit): then
    // nothing runs.
    continueIn(
        this, m_api->requestToken(domain, m_env->uuid()),
        [this](const QJsonObject &) {
            m_apiErrorCount = 0;
            m_checkOnlineTimer.stop();
            m_env->setOnline(true);
        },
        [this](const AppException &e) {
            const auto *server = dynamic_cast<const VXAPIException *>(&e);
            if (server && server->isAccessRejected())
                onAccessRejected(server->code(), server->message(), server->description());
        });
}

void VXApiService::increaseApiError()
{
    ++m_apiErrorCount;
    if (m_apiErrorCount >= m_env->maxApiError()) {
        m_env->setOnline(false);
        m_checkOnlineTimer.start(m_env->checkOnlineTimeout());
    }
}

void VXApiService::onAccessRejected(int code, QString message, QString description)
{
    if (!m_loggedIn)
        return;
    VX_WARNING("[VXAPISERVICE] op=accessRejected code=" << code << " msg=" << message);
    m_loggedIn = false;
    m_checkOnlineTimer.stop();
    m_env->setOnline(false);
    emit accessRevoked(message, description);
}

void VXApiService::stop()
{
    m_loggedIn = false;
}

// --- uploads, ping, device -------------------------------------------------

void VXApiService::run()
{
    if ((!m_useHttps || m_ignoreSslErrors) && !m_transportWarned) {
        m_transportWarned = true;
        VX_WARNING("[VXAPISERVICE] op=run status=insecure use_https=" << m_useHttps
                   << " ignore_ssl_errors=" << m_ignoreSslErrors);
    }
    setCoordinates();
    setWindowSize();
}

QFuture<QJsonObject> VXApiService::requestSyncOff()
{
    return m_api->requestSyncOff();
}

QFuture<QJsonObject> VXApiService::requestPing()
{
    return m_api->requestPing();
}

QFuture<QJsonObject> VXApiService::requestClientOrders(int page, const QString &clientUuid)
{
    return m_api->requestClientOrders(page, clientUuid);
}

QFuture<QJsonObject> VXApiService::warehouseEndpoint(const QString &type)
{
    QString path;
    if (type == QLatin1String("writeoff"))
        path = QStringLiteral("/warehouse/writeoffs?expand=createdBy,warehouseWriteoffItems&is_deleted=false&per_page=100");
    else if (type == QLatin1String("invoice"))
        path = QStringLiteral("/warehouse/invoices?expand=createdBy,warehouseInvoiceItems&is_deleted=false&per_page=100");
    else if (type == QLatin1String("inventory"))
        path = QStringLiteral("/warehouse/inventories?expand=createdBy,warehouseInventoryItems&is_deleted=false&per_page=100");
    return m_api->requestGet(path);
}

QFuture<QJsonObject> VXApiService::requestSendDb()
{
    m_env->checkpointDatabases();

    QMap<QString, QString> files;
    const auto add = [&files](const QString &key, const QString &path) {
        if (!path.isEmpty() && QFileInfo::exists(path))
            files.insert(key, path);
    };
    add(QStringLiteral("file_db"), pointDbPath());
    add(QStringLiteral("file_log"), logsDbPath());
    const QString archive = KktLogsArchive::create();
    add(QStringLiteral("file_kkt_log"), archive);
    if (files.isEmpty())
        return QtFuture::makeExceptionalFuture<QJsonObject>(
            TextException(tr("Не найдено ни одного файла для отправки"), QString()));

    // The client's futures finish on the GUI thread, where these steps run;
    // a context (qApp) would be asserted alive when a request dropped at
    // quit ends, after the application is gone.
    const QFuture<QFuture<QJsonObject>> uploaded =
        m_api->requestUpload(QStringLiteral("db-and-log"), files)
            .then(QtFuture::Launch::Sync, [archive](const QJsonObject &answer) {
                removeFileIfPathSet(archive);
                return QtFuture::makeReadyFuture(answer);
            });
    return onFailure(uploaded, qApp,
                     [archive](const AppException &e) {
                         removeFileIfPathSet(archive);
                         return QtFuture::makeExceptionalFuture<QJsonObject>(e);
                     })
        .unwrap();
}

// Both answer on the GUI thread, where the client finishes its futures;
// without a context, as in requestSendDb().
void VXApiService::sendDb(QJSValue cb)
{
    requestSendDb()
        .then(QtFuture::Launch::Sync, [cb](const QJsonObject &) { QJSValue(cb).call(); })
        .onFailed([cb](const AppException &e) { QJSValue(cb).call({e.message(), e.description()}); })
        .onFailed([cb] { QJSValue(cb).call({tr("Не удалось отправить базу данных"), QString()}); })
        .onCanceled([cb] { QJSValue(cb).call({tr("Отправка базы данных отменена"), QString()}); });
}

void VXApiService::pingCluster(QJSValue cb)
{
    requestPing()
        .then(QtFuture::Launch::Sync,
              [cb](const QJsonObject &answer) {
                  QJSValue(cb).call({false, answer.value(QLatin1String("ping")).toInt(0)});
              })
        .onFailed([cb](const AppException &e) { QJSValue(cb).call({e.message(), e.description()}); });
}

void VXApiService::setCoordinates()
{
    QGeoPositionInfoSource *source = QGeoPositionInfoSource::createDefaultSource(this);
    if (!source)
        return;
    connect(source, &QGeoPositionInfoSource::errorOccurred, this,
            [](QGeoPositionInfoSource::Error error) {
                VX_INFO("[VXAPISERVICE][GEO] op=positionUpdate result=error error=" << error);
            });
    connect(source, &QGeoPositionInfoSource::positionUpdated, this,
            [this](const QGeoPositionInfo &info) {
                const QGeoCoordinate c = info.coordinate();
                VX_DEBUG("[VXAPISERVICE][GEO] op=positionUpdate result=ok lat=" << c.latitude()
                         << " lon=" << c.longitude() << " alt=" << c.altitude());
                m_api->setCoordinates(c.latitude(), c.longitude());
            });
    source->requestUpdate(30000);
}

void VXApiService::setWindowSize()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QSize size = screen->size();
    const double dpi = screen->physicalDotsPerInch();
    const Qt::ScreenOrientation orientation = screen->primaryOrientation();
    const char *orientationName =
        QMetaEnum::fromType<Qt::ScreenOrientation>().valueToKey(int(orientation));
    VX_DEBUG("[VXAPISERVICE][SCREEN] op=setWindowSize result=ok width=" << size.width()
             << " height=" << size.height() << " dpi=" << dpi
             << " orientation=" << (orientationName ? orientationName : ""));
    m_api->setWindowSize(size.width(), size.height(), dpi, int(orientation));
}
