#include "services/vxapi/vxapi.h"

#include "services/crashdump/crashdumpwriter.h"
#include "services/vxapi/networkexception.h"
#include "services/vxapi/networkrequester.h"
#include "services/vxapi/replybody.h"
#include "services/vxapi/vxapiexception.h"
#include "shared/compression/gzip.h"
#include "shared/contextcontinuation.h"
#include "shared/dbconnectionregistry.h"
#include "shared/logging.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>
#include <QTemporaryFile>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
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

APIFuture stoppedFuture()
{
    return QtFuture::makeExceptionalFuture<QJsonObject>(
        StopException(QStringLiteral("stopped"), QStringLiteral("the time for the server ran out")));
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
// inflated size beyond the cap makes the reply too large to read.
QByteArray decodedBody(const QByteArray &body, qint64 maxInflatedBytes)
{
    if (!startsWithGzipMagic(body))
        return body;
    bool exceeded = false;
    QByteArray inflated = gzipDecompress(body, maxInflatedBytes, &exceeded);
    if (exceeded)
        throw NetworkException(NetworkException::ReplyTooLarge, 1, QJsonObject());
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
        // Without the application (a request dropped at quit, released while
        // the application's queued events are destroyed) nothing would run a
        // deleteLater, and posting one from there blocks on the lock of that
        // very event queue: the form stays for the ending process.
        if (!QCoreApplication::instance())
            return;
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

void VXAPI::setMaxReplyBytes(qint64 bytes)
{
    QMutexLocker lock(&m_mutex);
    m_settings.maxReplyBytes = bytes;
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

void VXAPI::stopRequestsAt(QDeadlineTimer deadline)
{
    m_stopRequestsAt = deadline.isForever() ? std::numeric_limits<qint64>::max() : deadline.deadline();
}

bool VXAPI::requestsStopped() const
{
    const qint64 at = m_stopRequestsAt;
    return at != std::numeric_limits<qint64>::max() && QDeadlineTimer::current().deadline() >= at;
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

APIFuture VXAPI::guarded(std::function<APIFuture()> send, bool notify)
{
    if (!tokenExpired())
        return send();
    QPointer<VXAPI> self(this);
    return renewToken(notify)
        .then(QtFuture::Launch::Sync,
              [self, send = std::move(send)](const QJsonObject &) -> APIFuture {
                  if (!self)
                      return canceledFuture();
                  // The renewal may end long after the call (its own time
                  // limit, then a sign-in's): a quit that began meanwhile
                  // waits for no request started now.
                  if (self->requestsStopped())
                      return stoppedFuture();
                  return send();
              })
        .unwrap();
}

APIFuture VXAPI::renewToken(bool notify)
{
    QPointer<VXAPI> self(this);
    // Continuations taking the future, not onFailed: a request dropped at
    // quit must stay canceled (see readGuarded).
    return requestRefresh()
        .then(QtFuture::Launch::Sync,
              [self, notify](QFuture<QJsonObject> refreshed) -> APIFuture {
                  if (refreshed.resultCount() > 0)
                      return QtFuture::makeReadyFuture(refreshed.result());
                  try {
                      refreshed.waitForFinished();
                      return canceledFuture();
                  } catch (const NetworkException &e) {
                      if (!self)
                          return canceledFuture();
                      // A refresh token whose answer was lost or refused is
                      // dead for good: sign in again the way the sign-in did.
                      const Settings s = self->settings();
                      if (s.fingerprint.isEmpty() || s.domain.isEmpty())
                          return QtFuture::makeExceptionalFuture<QJsonObject>(e); // not signed in yet
                      if (self->requestsStopped())
                          return stoppedFuture();
                      VX_INFO("[VXAPI] op=refresh status=error fallback=uuid msg=" << e.message());
                      return self->signInAgain(s.domain, s.fingerprint, notify);
                  }
              })
        .unwrap();
}

APIFuture VXAPI::signInAgain(const QString &domain, const QString &fingerprint, bool notify)
{
    QPointer<VXAPI> self(this);
    return requestToken(domain, fingerprint)
        .then(QtFuture::Launch::Sync,
              [self, notify](QFuture<QJsonObject> granted) -> APIFuture {
                  if (granted.resultCount() > 0)
                      return QtFuture::makeReadyFuture(granted.result());
                  try {
                      granted.waitForFinished();
                      return canceledFuture();
                  } catch (const NetworkException &e) {
                      // Counts like any failed request, so that a server that
                      // stays away takes the point offline and the periodic
                      // check takes over.
                      if (self && notify)
                          self->notifyRequestError(e);
                      return QtFuture::makeExceptionalFuture<QJsonObject>(e);
                  }
              })
        .unwrap();
}

VXAPI::RawReply VXAPI::takeReply(QNetworkReply *reply)
{
    RawReply raw;
    raw.body = ReplyBody::bodyOf(reply); // read as it arrived: no copy of it here
    raw.encoding = reply->rawHeader("Content-Encoding");
    raw.error = reply->error();
    raw.httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->deleteLater();
    return raw;
}

QThreadPool *VXAPI::replyParsePool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(2);
        CrashDumpWriter::guardPool(p); // keeps its two threads
        return p;
    }();
    return pool;
}

QFuture<APIFuture> VXAPI::replyStep(const QFuture<QNetworkReply *> &reply, Reader reader,
                                    std::function<void()> afterRead)
{
    QPointer<VXAPI> self(this);
    return QFuture<QNetworkReply *>(reply).then(
        QtFuture::Launch::Sync,
        [self, reader = std::move(reader), afterRead = std::move(afterRead)](
            QNetworkReply *r) -> APIFuture {
            RawReply raw = takeReply(r);
            if (afterRead)
                afterRead();
            if (!self)
                return canceledFuture(); // the client is gone: drop the reply
            raw.maxInflatedBytes = self->settings().maxReplyBytes;
            // A gzip body of a few KiB may inflate to tens of MiB: only what
            // is small as it will be parsed is read here.
            if (raw.body.size() < offThreadReplyBytes && !startsWithGzipMagic(raw.body))
                return QtFuture::makeReadyFuture(reader(raw));
            // A big or compressed body is inflated and parsed away from the
            // application thread, which keeps drawing; the chain comes back
            // to it (the client's thread) before the signals and the
            // caller's future, and ends canceled should the client go while
            // the parse runs.
            return resumeIn(self.data(), QtConcurrent::run(replyParsePool(),
                                                           [reader, raw] { return reader(raw); }));
        });
}

APIFuture VXAPI::readOnce(const QFuture<QNetworkReply *> &reply, Reader reader)
{
    return replyStep(reply, std::move(reader)).unwrap();
}

APIFuture VXAPI::readGuarded(const QFuture<QNetworkReply *> &reply, Reader reader, bool notify,
                             std::function<void()> beforeFailure, std::function<void()> afterRead)
{
    QPointer<VXAPI> self(this);
    // A continuation taking the future, not onFailed: Qt 6.4's onFailed reads
    // the result of a canceled parent (a request dropped at quit) and crashes;
    // this form leaves a canceled request canceled.
    // The read may have finished on a worker; the failure comes back on the
    // client's thread either way.
    return replyStep(reply, std::move(reader), std::move(afterRead))
        .unwrap()
        .then(QtFuture::Launch::Sync,
              [self, notify, beforeFailure = std::move(beforeFailure)](
                  QFuture<QJsonObject> read) -> APIFuture {
                  try {
                      return QtFuture::makeReadyFuture(read.result());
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
    return readOnce(NetworkRequester::post(request, body, s.ignoreSslErrors, requestTimeoutMs,
                                           s.maxReplyBytes),
                    [](const RawReply &r) { return readPlainReply(r); });
}

APIFuture VXAPI::requestToken(QString domain, QString fingerprint)
{
    if (!storeDomain(domain))
        return invalidDomain();
    {
        QMutexLocker lock(&m_mutex);
        m_settings.fingerprint = fingerprint;
    }
    const Settings s = settings();
    const QNetworkRequest request =
        makeRequest(s, buildUrl(s, QStringLiteral("/v1/oauth/token")),
                    JsonContent | NoHttp2 | DeviceHeaders);
    const QByteArray body = compactJson(QJsonObject{{QStringLiteral("grant_type"), QStringLiteral("uuid")},
                                                    {QStringLiteral("uuid"), fingerprint}});
    return readTokenStep(
        NetworkRequester::post(request, body, s.ignoreSslErrors, tokenTimeoutMs, s.maxReplyBytes),
        true);
}

APIFuture VXAPI::requestRefresh()
{
    const Settings s = settings();
    const QNetworkRequest request = makeRequest(
        s, buildUrl(s, QStringLiteral("/v1/oauth/token")), JsonContent | NoHttp2 | OsHeaders);
    const QByteArray body =
        compactJson(QJsonObject{{QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
                                {QStringLiteral("refresh_token"), s.refreshToken}});
    return readTokenStep(
        NetworkRequester::post(request, body, s.ignoreSslErrors, requestTimeoutMs, s.maxReplyBytes),
        false);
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
    QPointer<VXAPI> self(this);
    return readGuarded(
               NetworkRequester::post(request, data, s.ignoreSslErrors, timeout, s.maxReplyBytes),
               [](const RawReply &r) { return handleReply(r); }, true)
        .then(QtFuture::Launch::Sync, [self](const QJsonObject &answer) {
            // On the application thread, before the caller's future finishes.
            if (self)
                emit self->successRequest();
            return answer;
        });
}

APIFuture VXAPI::requestSendLogs(QJsonArray logs)
{
    return guarded([this, logs] { return sendLogs(logs); }, false);
}

APIFuture VXAPI::sendLogs(const QJsonArray &logs)
{
    const Settings s = settings();
    QNetworkRequest request = makeRequest(s, buildUrl(s, QStringLiteral("/v1/logs")), Common);
    QByteArray data = compactJson(logs);
    compressBody(request, data);
    // The log push stays silent: its own failures must not take the point
    // offline or log more lines about the log push.
    return readGuarded(NetworkRequester::post(request, data, s.ignoreSslErrors, requestTimeoutMs,
                                              s.maxReplyBytes),
                       [](const RawReply &r) { return readGzipReply(r); }, false);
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
    return readGuarded(NetworkRequester::post(request, QByteArray(), s.ignoreSslErrors,
                                              requestTimeoutMs, s.maxReplyBytes),
                       [](const RawReply &r) { return readPlainReply(r); }, true);
}

APIFuture VXAPI::requestUpload(QString type, QMap<QString, QString> paths)
{
    return guarded([this, type, paths] { return sendUpload(type, paths); });
}

APIFuture VXAPI::sendUpload(const QString &type, const QMap<QString, QString> &paths)
{
    auto *multiPart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    // A database this process has open goes as a copy that SQLite makes
    // (VACUUM INTO): the file alone lacks the pages still in its log, and
    // closing a descriptor of our own on it would drop every lock the
    // process holds there, so another program could delete its log.
    DbConnectionRegistry *registry = DbConnectionRegistry::instance();
    const auto isOpenDatabase = [](const QString &path, const QString &databaseName) {
        return !databaseName.isEmpty()
            && QFileInfo(path).absoluteFilePath() == QFileInfo(databaseName).absoluteFilePath();
    };
    for (auto it = paths.cbegin(); it != paths.cend(); ++it) {
        const bool point = isOpenDatabase(it.value(), registry->mainParams().databaseName);
        const bool logs = isOpenDatabase(it.value(), registry->logParams().databaseName);
        QFile *file = nullptr;
        QString failure;
        if (point || logs) {
            auto *copy = new QTemporaryFile(QDir::tempPath() + QStringLiteral("/vx4-upload-XXXXXX.db"),
                                            multiPart);
            if (copy->open()) {
                copy->close(); // SQLite fills the empty file through its own descriptor
                QSqlQuery vacuum(point ? registry->database() : registry->logDatabase());
                if (!vacuum.prepare(QStringLiteral("VACUUM INTO ?")))
                    failure = vacuum.lastError().text();
                vacuum.addBindValue(copy->fileName());
                if (failure.isEmpty() && !vacuum.exec())
                    failure = vacuum.lastError().text();
            }
            file = copy;
        } else {
            file = new QFile(it.value(), multiPart);
        }
        if (failure.isEmpty() && !file->open(QIODevice::ReadOnly))
            failure = file->errorString();
        if (!failure.isEmpty()) {
            delete multiPart;
            return QtFuture::makeExceptionalFuture<QJsonObject>(TextException(
                tr("Не удалось открыть файл для отправки: %1").arg(it.value()), failure));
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
    return readGuarded(NetworkRequester::postMultipart(request, multiPart, s.ignoreSslErrors,
                                                       requestTimeoutMs, s.maxReplyBytes),
                       [](const RawReply &r) { return readPlainReply(r); }, true,
                       [form] { form->release(); }, [form] { form->release(); });
}

APIFuture VXAPI::requestPing()
{
    const Settings s = settings();
    const QNetworkRequest request = makeRequest(s, buildUrl(s, QStringLiteral("/v1/ping")), 0);
    auto elapsed = std::make_shared<QElapsedTimer>();
    elapsed->start();
    return readOnce(NetworkRequester::post(request, QByteArray(), s.ignoreSslErrors,
                                           requestTimeoutMs, s.maxReplyBytes),
                    [elapsed](const RawReply &r) {
                        if (r.error != QNetworkReply::NoError)
                            readPlainReply(r); // throws the server's error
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
    return readGuarded(reply, [](const RawReply &r) { return readGzipReply(r); }, true);
}

APIFuture VXAPI::sendGet(const QString &endPoint)
{
    const Settings s = settings();
    const QNetworkRequest request = restRequest(s, endPoint);
    return readRestReply(NetworkRequester::get(request, false, s.maxReplyBytes));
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
        NetworkRequester::post(request, compactJson(body), s.ignoreSslErrors, requestTimeoutMs,
                               s.maxReplyBytes));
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
        NetworkRequester::patch(request, compactJson(body), s.ignoreSslErrors, requestTimeoutMs,
                                s.maxReplyBytes));
}

APIFuture VXAPI::requestDelete(QString endPoint)
{
    return guarded([this, endPoint] { return sendDelete(endPoint); });
}

APIFuture VXAPI::sendDelete(const QString &endPoint)
{
    const Settings s = settings();
    const QNetworkRequest request = restRequest(s, endPoint);
    return readRestReply(NetworkRequester::deleteResource(request, s.ignoreSslErrors,
                                                          requestTimeoutMs, s.maxReplyBytes));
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
    return readGuarded(NetworkRequester::get(request, false, s.maxReplyBytes),
                       [](const RawReply &r) { return readOrdersPage(r); }, true);
}

// --- reply readers ---------------------------------------------------------

QJsonObject VXAPI::handleReply(const RawReply &reply)
{
    const QString encoding = QString::fromUtf8(reply.encoding);
    QByteArray text = reply.body;
    if (encoding == QLatin1String("gzip"))
        text = decodedBody(reply.body, reply.maxInflatedBytes);
    else if (!encoding.isEmpty())
        throw NetworkException(NetworkException::UnsupportedEncoding, 1, QJsonObject());

    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(text, &parse);
    if (reply.error != QNetworkReply::NoError)
        throw VXAPIException(QNetworkReply::NetworkError(reply.error), document.object(), 1);
    if (parse.error != QJsonParseError::NoError)
        throw NetworkException(NetworkException::InvalidJson, 1, QJsonObject());
    return document.object();
}

QJsonObject VXAPI::readObjectReply(const RawReply &reply, bool inflate)
{
    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(
        inflate ? decodedBody(reply.body, reply.maxInflatedBytes) : reply.body, &parse);
    if (reply.error != QNetworkReply::NoError)
        throw VXAPIException(QNetworkReply::NetworkError(reply.error), document.object(), 1);
    // A success whose body cannot be read (a captive portal's or a proxy's
    // page, a damaged gzip body) did not come from the server: the caller
    // must not count the request as taken. An answer with no body at all
    // (204 No Content) is an empty object.
    if (parse.error != QJsonParseError::NoError && !reply.body.trimmed().isEmpty())
        throw NetworkException(NetworkException::InvalidJson, 1, QJsonObject());
    return document.object();
}

QJsonObject VXAPI::readGzipReply(const RawReply &reply)
{
    return readObjectReply(reply, true);
}

QJsonObject VXAPI::readOrdersPage(const RawReply &reply)
{
    const QJsonObject page = readGzipReply(reply);
    const QJsonValue meta = page.value(QLatin1String("_meta"));
    int pagesCount = 0;
    if (meta.isObject())
        pagesCount = meta.toObject().value(QLatin1String("pageCount")).toInt(0);
    return QJsonObject{{QStringLiteral("orders"), page.value(QLatin1String("items")).toArray()},
                       {QStringLiteral("pagesCount"), pagesCount}};
}

QJsonObject VXAPI::readPlainReply(const RawReply &reply)
{
    return readObjectReply(reply, false);
}

APIFuture VXAPI::readTokenStep(const QFuture<QNetworkReply *> &reply, bool recordStatus)
{
    // Parsed like any reply (a huge one away from the application thread);
    // the pair is stored back on the client's thread.
    QPointer<VXAPI> self(this);
    return replyStep(reply,
                     [recordStatus](const RawReply &raw) { return readTokenReply(raw, recordStatus); })
        .unwrap()
        .then(QtFuture::Launch::Sync, [self](const QJsonObject &object) -> APIFuture {
            if (!self)
                return canceledFuture();
            self->storeToken(object);
            return QtFuture::makeReadyFuture(object);
        })
        .unwrap();
}

QJsonObject VXAPI::readTokenReply(const RawReply &reply, bool recordStatus)
{
    const int status = recordStatus ? reply.httpStatus : 1;
    const QJsonObject object = QJsonDocument::fromJson(reply.body).object();
    if (reply.error != QNetworkReply::NoError)
        throw VXAPIException(QNetworkReply::NetworkError(reply.error), object, status);

    // A pair without an access token would send every later request with a
    // bare "Bearer ": keep the pair we have and call the answer unreadable.
    if (object.value(QLatin1String("access_token")).toString().isEmpty())
        throw NetworkException(NetworkException::InvalidJson, 1, QJsonObject());
    return object;
}

void VXAPI::storeToken(const QJsonObject &object)
{
    const QString access = object.value(QLatin1String("access_token")).toString();
    const qint64 lifetime = object.value(QLatin1String("expires_in")).toInt(0);
    QMutexLocker lock(&m_mutex);
    m_settings.accessToken = access;
    m_settings.refreshToken = object.value(QLatin1String("refresh_token")).toString();
    m_settings.tokenExpiresAt = QDateTime::currentSecsSinceEpoch() - 60 + lifetime;
}
