#include "services/vxapi/vxapi.h"

#include "services/vxapi/networkexception.h"
#include "services/vxapi/networkrequester.h"
#include "services/vxapi/vxapiexception.h"
#include "shared/compression/gzip.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>
#include <QSysInfo>
#include <QThread>
#include <memory>
#include <zlib.h>

const QString VXAPI::defaultHost = QStringLiteral("veltranix.ru");

namespace {
APIFuture canceledFuture()
{
    QFutureInterface<QJsonObject> promise;
    promise.reportStarted();
    promise.reportCanceled();
    promise.reportFinished();
    return promise.future();
}

QByteArray compactJson(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray compactJson(const QJsonArray &array)
{
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

QByteArray headerNumber(double value)
{
    return QByteArray::number(value, 'g', 6);
}

QString percentEncoded(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// The body as it is, or inflated when it starts with the gzip magic. An
// inflated size beyond the cap makes the reply unreadable.
QByteArray decodedBody(const QByteArray &body)
{
    if (!startsWithGzipMagic(body))
        return body;
    bool exceeded = false;
    QByteArray inflated = gzipDecompress(body, VXAPI::maxInflatedReplyBytes, &exceeded);
    if (exceeded)
        throw NetworkException(NetworkException::InvalidJson, 1, QJsonObject());
    return inflated;
}

// The files of an upload form and the form itself, released exactly once:
// by the reply step, the failure handler, or, when the request was dropped,
// by whichever step is destroyed last.
class UploadForm
{
public:
    explicit UploadForm(QHttpMultiPart *form) : m_form(form) {}
    ~UploadForm() { release(); }
    UploadForm(const UploadForm &) = delete;
    UploadForm &operator=(const UploadForm &) = delete;

    void release()
    {
        if (m_released.exchange(true))
            return;
        if (!m_form)
            return;
        for (QFile *file : m_form->findChildren<QFile *>())
            file->close();
        m_form->deleteLater();
    }

private:
    QPointer<QHttpMultiPart> m_form;
    std::atomic_bool m_released = false;
};

const QString clientOrdersPath = QStringLiteral(
    "/orders?sort=-created_at&is_deleted=false&expand=table.hall,createdBy.userGeneral,shift,"
    "table, table.hall,discount,typePayment,receipts,receipts.receiptItems,"
    "receipts.receiptPayments,receipts.recipeItems,receipts.discount,"
    "receipts.receiptPayments.paymentType,receipts.legalEntity,receipts.receiptItems.menu,"
    "receipts.receiptItems.menu.nomenclature.measurementUnit&page=%1&client_uuid=%2");
}

VXAPI::VXAPI(QObject *parent) : QObject(parent) {}

bool VXAPI::isValidDomain(const QString &domain)
{
    static const QRegularExpression label(
        QStringLiteral("^[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?$"));
    return label.match(domain).hasMatch();
}

// --- configuration ---------------------------------------------------------

void VXAPI::setVersion(const QString &versionName, const QString &versionCode)
{
    QMutexLocker lock(&m_mutex);
    m_settings.versionName = versionName;
    m_settings.versionCode = versionCode;
}

void VXAPI::setAppName(const QString &shortAppName, const QString &longAppName)
{
    QMutexLocker lock(&m_mutex);
    m_settings.shortAppName = shortAppName;
    m_settings.longAppName = longAppName;
}

void VXAPI::setHost(const QString &host)
{
    QMutexLocker lock(&m_mutex);
    m_settings.host = host.isEmpty() ? defaultHost : host;
}

void VXAPI::setUseHttps(bool useHttps)
{
    QMutexLocker lock(&m_mutex);
    m_settings.scheme = useHttps ? QStringLiteral("https") : QStringLiteral("http");
}

void VXAPI::setIgnoreSslErrors(bool ignoreSslErrors)
{
    QMutexLocker lock(&m_mutex);
    m_settings.ignoreSslErrors = ignoreSslErrors;
}

void VXAPI::setCoordinates(double latitude, double longitude)
{
    QMutexLocker lock(&m_mutex);
    m_settings.latitude = latitude;
    m_settings.longitude = longitude;
}

void VXAPI::setWindowSize(double width, double height, double dpi, int orientation)
{
    QMutexLocker lock(&m_mutex);
    m_settings.screenWidth = width;
    m_settings.screenHeight = height;
    m_settings.screenDpi = dpi;
    m_settings.screenOrientation = orientation;
}

void VXAPI::enableSupportMode()
{
    QMutexLocker lock(&m_mutex);
    m_settings.supportMode = true;
}

VXAPI::Settings VXAPI::settings() const
{
    QMutexLocker lock(&m_mutex);
    return m_settings;
}

QString VXAPI::domain() const
{
    return settings().domain;
}

QString VXAPI::accessToken() const
{
    return settings().accessToken;
}

QString VXAPI::refreshToken() const
{
    return settings().refreshToken;
}

qint64 VXAPI::tokenExpiresAt() const
{
    return settings().tokenExpiresAt;
}

bool VXAPI::tokenExpired() const
{
    return QDateTime::currentSecsSinceEpoch() > settings().tokenExpiresAt;
}

// --- requests --------------------------------------------------------------

QUrl VXAPI::buildUrl(const QString &path) const
{
    return buildUrl(settings(), path);
}

QUrl VXAPI::buildUrl(const Settings &settings, const QString &path)
{
    return QUrl(settings.scheme + QStringLiteral("://") + settings.domain + QLatin1Char('.')
                    + settings.host + QStringLiteral("/terminal") + path,
                QUrl::TolerantMode);
}

QNetworkRequest VXAPI::makeRequest(const Settings &s, const QUrl &url, int headers)
{
    QNetworkRequest request(url);
    if (headers & JsonContent)
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    if (headers & NoHttp2)
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    if (headers & Authorization)
        request.setRawHeader("Authorization", "Bearer " + s.accessToken.toLocal8Bit());
    request.setRawHeader("X-Version-Name", s.versionName.toLocal8Bit());
    request.setRawHeader("X-Version-Code", s.versionCode.toLocal8Bit());
    request.setRawHeader("X-App", s.longAppName.toLocal8Bit());
    if (headers & AcceptGzip)
        request.setRawHeader("Accept-Encoding", "gzip");
    if (s.supportMode)
        request.setRawHeader("X-Support-Mode", "1");
    if (headers & OsHeaders) {
        request.setRawHeader("X-Os-Version", QSysInfo::kernelVersion().toLocal8Bit());
        request.setRawHeader("X-Os-Model", QSysInfo::productType().toLocal8Bit());
        request.setRawHeader("X-Architecture", QSysInfo::currentCpuArchitecture().toLocal8Bit());
    }
    if ((headers & DeviceHeaders) == DeviceHeaders) {
        request.setRawHeader("X-Screen-Width", headerNumber(s.screenWidth));
        request.setRawHeader("X-Screen-Height", headerNumber(s.screenHeight));
        request.setRawHeader("X-Screen-Dpi", headerNumber(s.screenDpi));
        request.setRawHeader("X-Screen-Orientation", QByteArray::number(s.screenOrientation));
        request.setRawHeader("X-Longitude", headerNumber(s.longitude));
        request.setRawHeader("X-Latitude", headerNumber(s.latitude));
        request.setRawHeader("X-Thread-Pool", QByteArray::number(QThread::idealThreadCount()));
    }
    return request;
}

void VXAPI::compressBody(QNetworkRequest &request, QByteArray &body)
{
    if (body.size() < 1024)
        return;
    const QByteArray compressed = gzipCompress(body, Z_DEFAULT_COMPRESSION);
    if (compressed.isEmpty() || compressed.size() >= body.size())
        return;
    body = compressed;
    request.setRawHeader("Content-Encoding", "gzip");
}

bool VXAPI::storeDomain(const QString &domain)
{
    if (!isValidDomain(domain))
        return false;
    QMutexLocker lock(&m_mutex);
    m_settings.domain = domain;
    return true;
}

APIFuture VXAPI::invalidDomain()
{
    return QtFuture::makeExceptionalFuture<QJsonObject>(
        TextException(tr("Невалидный домен"), QString()));
}

// --- pipeline --------------------------------------------------------------

APIFuture VXAPI::guarded(std::function<APIFuture()> send)
{
    if (!tokenExpired())
        return send();
    QPointer<VXAPI> self(this);
    return requestRefresh()
        .then(QtFuture::Launch::Sync,
              [self, send = std::move(send)](const QJsonObject &) -> APIFuture {
                  if (!self)
                      return canceledFuture();
                  return send();
              })
        .unwrap();
}

QFuture<APIFuture> VXAPI::replyStep(const QFuture<QNetworkReply *> &reply, Reader reader)
{
    QPointer<VXAPI> self(this);
    return QFuture<QNetworkReply *>(reply).then(
        QtFuture::Launch::Sync, [self, reader = std::move(reader)](QNetworkReply *r) -> APIFuture {
            if (!self) {
                r->deleteLater(); // the client is gone: drop the reply
                return canceledFuture();
            }
            return QtFuture::makeReadyFuture(reader(self.data(), r));
        });
}

APIFuture VXAPI::readOnce(const QFuture<QNetworkReply *> &reply, Reader reader)
{
    return replyStep(reply, std::move(reader)).unwrap();
}

APIFuture VXAPI::readGuarded(const QFuture<QNetworkReply *> &reply, Reader reader, bool notify,
                             std::function<void()> beforeFailure)
{
    QPointer<VXAPI> self(this);
    // A continuation taking the future, not onFailed: Qt 6.4's onFailed reads
    // the result of a canceled parent (a request dropped at quit) and crashes;
    // this form leaves a canceled request canceled.
    return replyStep(reply, std::move(reader))
        .then(QtFuture::Launch::Sync,
              [self, notify, beforeFailure = std::move(beforeFailure)](
                  QFuture<APIFuture> step) -> APIFuture {
                  try {
                      return step.result();
                  } catch (const NetworkException &e) {
                      if (beforeFailure)
                          beforeFailure();
                      if (!self)
                          return canceledFuture();
                      if (notify)
                          self->notifyRequestError(e);
                      return QtFuture::makeExceptionalFuture<QJsonObject>(e);
                  }
              })
        .unwrap();
}

void VXAPI::notifyRequestError(const NetworkException &e)
{
    emit errorRequest();
    const auto *server = dynamic_cast<const VXAPIException *>(&e);
    if (server && server->isAccessRejected())
        emit accessRejected(server->code(), server->message(), server->description());
}

// --- operations ------------------------------------------------------------

APIFuture VXAPI::requestRegistration(QString domain, QString fingerprint)
{
    if (!storeDomain(domain))
        return invalidDomain();
    const Settings s = settings();
    const QNetworkRequest request =
        makeRequest(s, buildUrl(s, QStringLiteral("/v1/registration")),
                    JsonContent | NoHttp2 | DeviceHeaders);
    const QByteArray body = compactJson(QJsonObject{{QStringLiteral("uuid"), fingerprint}});
    return readOnce(NetworkRequester::post(request, body, s.ignoreSslErrors, requestTimeoutMs),
                    [](VXAPI *, QNetworkReply *r) { return readPlainReply(r); });
}

APIFuture VXAPI::requestToken(QString domain, QString fingerprint)
{
    if (!storeDomain(domain))
        return invalidDomain();
    const Settings s = settings();
    const QNetworkRequest request =
        makeRequest(s, buildUrl(s, QStringLiteral("/v1/oauth/token")),
                    JsonContent | NoHttp2 | DeviceHeaders);
    const QByteArray body = compactJson(QJsonObject{{QStringLiteral("grant_type"), QStringLiteral("uuid")},
                                                    {QStringLiteral("uuid"), fingerprint}});
    return readOnce(NetworkRequester::post(request, body, s.ignoreSslErrors, tokenTimeoutMs),
                    [](VXAPI *api, QNetworkReply *r) { return api->readTokenReply(r, true); });
}

APIFuture VXAPI::requestRefresh()
{
    const Settings s = settings();
    const QNetworkRequest request = makeRequest(
        s, buildUrl(s, QStringLiteral("/v1/oauth/token")), JsonContent | NoHttp2 | OsHeaders);
    const QByteArray body =
        compactJson(QJsonObject{{QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
                                {QStringLiteral("refresh_token"), s.refreshToken}});
    return readOnce(NetworkRequester::post(request, body, s.ignoreSslErrors, requestTimeoutMs),
                    [](VXAPI *api, QNetworkReply *r) { return api->readTokenReply(r, false); });
}

APIFuture VXAPI::requestSyncDB(QJsonArray body, qlonglong update_at, QStringList tables,
                               int timeout)
{
    return guarded([this, body, update_at, tables, timeout] {
        return sendSyncDB(body, update_at, tables, timeout);
    });
}

APIFuture VXAPI::sendSyncDB(const QJsonArray &body, qlonglong updateAt, const QStringList &tables,
                            int timeout)
{
    const Settings s = settings();
    QUrl url = buildUrl(s, QStringLiteral("/v2/sync-db"));
    QStringList items;
    for (const QString &table : tables)
        items << QStringLiteral("return_only[]=") + percentEncoded(table);
    items << QStringLiteral("updated_after=") + QString::number(updateAt);
    url.setQuery(items.join(QLatin1Char('&')));

    QNetworkRequest request = makeRequest(s, url, Common);
    QByteArray data = compactJson(body);
    compressBody(request, data);
    return readGuarded(NetworkRequester::post(request, data, s.ignoreSslErrors, timeout),
                       [](VXAPI *api, QNetworkReply *r) { return api->handleReply(r); }, true);
}

APIFuture VXAPI::requestSendLogs(QJsonArray logs)
{
    return guarded([this, logs] { return sendLogs(logs); });
}

APIFuture VXAPI::sendLogs(const QJsonArray &logs)
{
    const Settings s = settings();
    QNetworkRequest request = makeRequest(s, buildUrl(s, QStringLiteral("/v1/logs")), Common);
    QByteArray data = compactJson(logs);
    compressBody(request, data);
    // The log push stays silent: its own failures must not take the point
    // offline or log more lines about the log push.
    return readGuarded(NetworkRequester::post(request, data, s.ignoreSslErrors, requestTimeoutMs),
                       [](VXAPI *, QNetworkReply *r) { return readGzipReply(r); }, false);
}

APIFuture VXAPI::requestSyncOff()
{
    return guarded([this] { return sendSyncOff(); });
}

APIFuture VXAPI::sendSyncOff()
{
    const Settings s = settings();
    const QNetworkRequest request =
        makeRequest(s, buildUrl(s, QStringLiteral("/v1/sync-off")), JsonContent | Authorization);
    return readGuarded(
        NetworkRequester::post(request, QByteArray(), s.ignoreSslErrors, requestTimeoutMs),
        [](VXAPI *, QNetworkReply *r) { return readPlainReply(r); }, true);
}

APIFuture VXAPI::requestUpload(QString type, QMap<QString, QString> paths)
{
    return guarded([this, type, paths] { return sendUpload(type, paths); });
}

APIFuture VXAPI::sendUpload(const QString &type, const QMap<QString, QString> &paths)
{
    auto *multiPart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    for (auto it = paths.cbegin(); it != paths.cend(); ++it) {
        auto *file = new QFile(it.value(), multiPart);
        if (!file->open(QIODevice::ReadOnly)) {
            delete multiPart;
            return QtFuture::makeExceptionalFuture<QJsonObject>(TextException(
                tr("Не удалось открыть файл для отправки: %1").arg(it.value()), QString()));
        }
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QStringLiteral("form-data; name=\"%1\"; filename=\"%2\"")
                           .arg(it.key(), QFileInfo(it.value()).fileName()));
        part.setBodyDevice(file);
        multiPart->append(part);
    }
    // The form is released with deleteLater, so it must belong to a thread
    // that runs an event loop, whichever thread built it.
    if (QCoreApplication::instance())
        multiPart->moveToThread(QCoreApplication::instance()->thread());
    auto form = std::make_shared<UploadForm>(multiPart);

    const Settings s = settings();
    const QNetworkRequest request = makeRequest(
        s, buildUrl(s, QStringLiteral("/v1/uploads/") + percentEncoded(type)), Authorization);
    return readGuarded(
        NetworkRequester::postMultipart(request, multiPart, s.ignoreSslErrors, requestTimeoutMs),
        [form](VXAPI *, QNetworkReply *r) { return readPlainReply(r, [form] { form->release(); }); },
        true, [form] { form->release(); });
}

APIFuture VXAPI::requestPing()
{
    const Settings s = settings();
    const QNetworkRequest request = makeRequest(s, buildUrl(s, QStringLiteral("/v1/ping")), 0);
    auto elapsed = std::make_shared<QElapsedTimer>();
    elapsed->start();
    return readOnce(
        NetworkRequester::post(request, QByteArray(), s.ignoreSslErrors, requestTimeoutMs),
        [elapsed](VXAPI *, QNetworkReply *r) {
            if (r->error() != QNetworkReply::NoError)
                readPlainReply(r); // throws the server's error
            r->deleteLater();
            return QJsonObject{{QStringLiteral("ping"), qint64(elapsed->elapsed())}};
        });
}

APIFuture VXAPI::requestGet(QString endPoint)
{
    return guarded([this, endPoint] { return sendGet(endPoint); });
}

QNetworkRequest VXAPI::restRequest(const Settings &s, const QString &path)
{
    return makeRequest(s, buildUrl(s, QStringLiteral("/v1") + path), Common);
}

APIFuture VXAPI::readRestReply(const QFuture<QNetworkReply *> &reply)
{
    return readGuarded(reply, [](VXAPI *, QNetworkReply *r) { return readGzipReply(r); }, true);
}

APIFuture VXAPI::sendGet(const QString &endPoint)
{
    const Settings s = settings();
    const QNetworkRequest request = restRequest(s, endPoint);
    return readRestReply(NetworkRequester::get(request, false));
}

APIFuture VXAPI::requestCreate(QJsonObject body, QString endPoint)
{
    return guarded([this, body, endPoint] { return sendCreate(body, endPoint); });
}

APIFuture VXAPI::sendCreate(const QJsonObject &body, const QString &endPoint)
{
    const Settings s = settings();
    const QNetworkRequest request = restRequest(s, endPoint);
    return readRestReply(
        NetworkRequester::post(request, compactJson(body), s.ignoreSslErrors, requestTimeoutMs));
}

APIFuture VXAPI::requestPatch(QJsonObject body, QString endPoint)
{
    return guarded([this, body, endPoint] { return sendPatch(body, endPoint); });
}

APIFuture VXAPI::sendPatch(const QJsonObject &body, const QString &endPoint)
{
    const Settings s = settings();
    const QNetworkRequest request = restRequest(s, endPoint);
    return readRestReply(
        NetworkRequester::patch(request, compactJson(body), s.ignoreSslErrors, requestTimeoutMs));
}

APIFuture VXAPI::requestDelete(QString endPoint)
{
    return guarded([this, endPoint] { return sendDelete(endPoint); });
}

APIFuture VXAPI::sendDelete(const QString &endPoint)
{
    const Settings s = settings();
    const QNetworkRequest request = restRequest(s, endPoint);
    return readRestReply(NetworkRequester::deleteResource(request, s.ignoreSslErrors, requestTimeoutMs));
}

APIFuture VXAPI::requestClientOrders(int page, QString clientUuid)
{
    return guarded([this, page, clientUuid] { return sendClientOrders(page, clientUuid); });
}

APIFuture VXAPI::sendClientOrders(int page, const QString &clientUuid)
{
    const Settings s = settings();
    const QString path = clientOrdersPath.arg(page).arg(percentEncoded(clientUuid));
    const QNetworkRequest request = restRequest(s, path);
    return readGuarded(NetworkRequester::get(request, false),
                       [](VXAPI *, QNetworkReply *r) { return readOrdersPage(r); }, true);
}

// --- reply readers ---------------------------------------------------------

QJsonObject VXAPI::handleReply(QNetworkReply *reply)
{
    const QByteArray body = reply->readAll();
    const QString encoding = QString::fromUtf8(reply->rawHeader("Content-Encoding"));
    const QNetworkReply::NetworkError error = reply->error();
    reply->deleteLater();

    QByteArray text = body;
    if (encoding == QLatin1String("gzip"))
        text = decodedBody(body);
    else if (!encoding.isEmpty())
        throw NetworkException(NetworkException::UnsupportedEncoding, 1, QJsonObject());

    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(text, &parse);
    if (error != QNetworkReply::NoError)
        throw VXAPIException(error, document.object(), 1);
    if (parse.error != QJsonParseError::NoError)
        throw NetworkException(NetworkException::InvalidJson, 1, QJsonObject());
    emit successRequest();
    return document.object();
}

QJsonObject VXAPI::readObjectReply(QNetworkReply *reply, bool inflate,
                                   const std::function<void()> &afterRead)
{
    const QByteArray body = reply->readAll();
    const QNetworkReply::NetworkError error = reply->error();
    reply->deleteLater();
    if (afterRead)
        afterRead();
    const QJsonObject object =
        QJsonDocument::fromJson(inflate ? decodedBody(body) : body).object();
    if (error != QNetworkReply::NoError)
        throw VXAPIException(error, object, 1);
    return object;
}

QJsonObject VXAPI::readGzipReply(QNetworkReply *reply)
{
    return readObjectReply(reply, true);
}

QJsonObject VXAPI::readOrdersPage(QNetworkReply *reply)
{
    const QJsonObject page = readGzipReply(reply);
    const QJsonValue meta = page.value(QLatin1String("_meta"));
    int pagesCount = 0;
    if (meta.isObject())
        pagesCount = meta.toObject().value(QLatin1String("pageCount")).toInt(0);
    return QJsonObject{{QStringLiteral("orders"), page.value(QLatin1String("items")).toArray()},
                       {QStringLiteral("pagesCount"), pagesCount}};
}

QJsonObject VXAPI::readPlainReply(QNetworkReply *reply, const std::function<void()> &afterRead)
{
    return readObjectReply(reply, false, afterRead);
}

QJsonObject VXAPI::readTokenReply(QNetworkReply *reply, bool recordStatus)
{
    const QByteArray body = reply->readAll();
    const QNetworkReply::NetworkError error = reply->error();
    const int status =
        recordStatus ? reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 1;
    reply->deleteLater();
    const QJsonObject object = QJsonDocument::fromJson(body).object();
    if (error != QNetworkReply::NoError)
        throw VXAPIException(error, object, status);

    // A pair without an access token would send every later request with a
    // bare "Bearer ": keep the pair we have and call the answer unreadable.
    const QString access = object.value(QLatin1String("access_token")).toString();
    if (access.isEmpty())
        throw NetworkException(NetworkException::InvalidJson, 1, QJsonObject());

    const qint64 lifetime = object.value(QLatin1String("expires_in")).toInt(0);
    QMutexLocker lock(&m_mutex);
    m_settings.accessToken = access;
    m_settings.refreshToken = object.value(QLatin1String("refresh_token")).toString();
    m_settings.tokenExpiresAt = QDateTime::currentSecsSinceEpoch() - 60 + lifetime;
    return object;
}
