#pragma once

#include <QDeadlineTimer>
#include <QFuture>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QMutex>
#include <QNetworkRequest>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <atomic>
#include <functional>
#include <limits>

class NetworkException;
class QNetworkReply;
class QThreadPool;

// The result of every server operation: one JSON object, an exception of the
// NetworkException family (or TextException), or a cancellation.
using APIFuture = QFuture<QJsonObject>;

// The HTTP client of the maker's server. Operations may be called from any
// thread; requests go out and replies are read on the application thread,
// so a caller there must never wait synchronously for an APIFuture.
//
// The configuration and the token pair are kept under one lock; each request
// works on a snapshot taken when it is built. Guarded operations renew an
// expired token first, at most once per call: with the refresh token, or,
// when that fails, with the uuid grant of the last sign-in, so that a refresh
// answer lost on the way never leaves the client presenting a dead refresh
// token. A renewal that fails both ways counts as a failed request. Tokens
// and the Authorization value are never logged.
class VXAPI : public QObject
{
    Q_OBJECT
public:
    explicit VXAPI(QObject *parent = nullptr);

    static const QString defaultHost;
    // A reply may travel and inflate to at most this many bytes; a bigger one
    // is abandoned while it downloads (NetworkException::ReplyTooLarge). The
    // largest first pull of a busy point measured well below it (README).
    static constexpr qint64 defaultMaxReplyBytes = qint64(64) * 1024 * 1024;
    // Replies from this size on, and every gzip body whatever its size, are
    // inflated and parsed off the application thread.
    static constexpr qint64 offThreadReplyBytes = 256 * 1024;
    static constexpr int tokenTimeoutMs = 10000;
    static constexpr int requestTimeoutMs = 30000;

    // The point's domain becomes a host name: only a DNS label is accepted.
    static bool isValidDomain(const QString &domain);

    void setVersion(const QString &versionName, const QString &versionCode);
    void setAppName(const QString &shortAppName, const QString &longAppName);
    // An empty host means the default one.
    void setHost(const QString &host);
    void setUseHttps(bool useHttps);
    void setIgnoreSslErrors(bool ignoreSslErrors);
    void setCoordinates(double latitude, double longitude);
    void setWindowSize(double width, double height, double dpi, int orientation);
    // Every later request identifies itself as made for support; for good.
    void enableSupportMode();
    // The size limit of every reply (see defaultMaxReplyBytes).
    void setMaxReplyBytes(qint64 bytes);
    // A quit's time for the server: a guarded operation whose renewal ends
    // after it starts no request more (neither the sign-in that follows a
    // refused refresh nor its own request) and fails with StopException.
    // QDeadlineTimer::Forever lifts it.
    void stopRequestsAt(QDeadlineTimer deadline);

    QUrl buildUrl(const QString &path) const;
    // Gzips a body of 1024 bytes or more when that makes it shorter, and
    // marks the request "Content-Encoding: gzip".
    static void compressBody(QNetworkRequest &request, QByteArray &body);

    QString domain() const;
    QString accessToken() const;
    QString refreshToken() const;
    qint64 tokenExpiresAt() const;

Q_SIGNALS:
    // A guarded operation other than the log push failed in the network or
    // at the server.
    void errorRequest();
    // A synchronisation answer was read successfully.
    void successRequest();
    // Right after errorRequest when the server no longer lets this terminal in.
    void accessRejected(int code, QString message, QString description);

public Q_SLOTS:
    APIFuture requestRegistration(QString domain, QString fingerprint);
    virtual APIFuture requestToken(QString domain, QString fingerprint);
    APIFuture requestRefresh();
    virtual APIFuture requestSyncDB(QJsonArray body, qlonglong update_at,
                                    QStringList tables = QStringList(), int timeout = 30000);
    APIFuture requestSendLogs(QJsonArray logs);
    APIFuture requestSyncOff();
    // One form-data part per entry (part name to file path), in part-name order.
    APIFuture requestUpload(QString type, QMap<QString, QString> paths);
    // {"ping": elapsed milliseconds}; a failed reply fails the ping.
    APIFuture requestPing();
    APIFuture requestGet(QString endPoint);
    virtual APIFuture requestCreate(QJsonObject body, QString endPoint);
    virtual APIFuture requestPatch(QJsonObject body, QString endPoint);
    virtual APIFuture requestDelete(QString endPoint);
    // One page: {"orders": [...], "pagesCount": n}.
    APIFuture requestClientOrders(int page, QString clientUuid);

private:
    friend class TestVXAPI;

    struct Settings {
        bool ignoreSslErrors = false;
        QString scheme = QStringLiteral("https");
        QString host = defaultHost;
        QString domain;
        QString fingerprint; // of the last uuid grant, for signing in again
        QString accessToken;
        QString refreshToken;
        qint64 tokenExpiresAt = 0; // 0: no token yet, so the first guarded call renews
        QString versionName = QStringLiteral("0.0.1");
        QString versionCode = QStringLiteral("1");
        QString shortAppName = QStringLiteral("tr");
        QString longAppName = QStringLiteral("terminal");
        double screenWidth = 0;
        double screenHeight = 0;
        double screenDpi = 0;
        int screenOrientation = 0;
        double latitude = 0;
        double longitude = 0;
        bool supportMode = false;
        qint64 maxReplyBytes = defaultMaxReplyBytes;
    };

    // A finished reply as read on the application thread.
    struct RawReply {
        QByteArray body;
        QByteArray encoding; // Content-Encoding
        int error = 0;       // QNetworkReply::NetworkError
        int httpStatus = 0;
        qint64 maxInflatedBytes = defaultMaxReplyBytes;
    };

    // Which headers a request carries, besides the version headers and
    // X-Support-Mode that every one has.
    enum HeaderFlag {
        JsonContent = 0x01,
        NoHttp2 = 0x02,
        Authorization = 0x04,
        AcceptGzip = 0x08,
        OsHeaders = 0x10,
        DeviceHeaders = 0x20 | OsHeaders,
        Common = JsonContent | NoHttp2 | Authorization | AcceptGzip,
    };

    // Turns a reply into the operation's object or throws; may run on any
    // thread, so it touches no state of the client.
    using Reader = std::function<QJsonObject(const RawReply &)>;

    Settings settings() const;
    static QUrl buildUrl(const Settings &settings, const QString &path);
    static QNetworkRequest makeRequest(const Settings &settings, const QUrl &url, int headers);
    bool tokenExpired() const;
    bool requestsStopped() const;
    // Keeps a valid domain for the host name of every later request.
    bool storeDomain(const QString &domain);
    static APIFuture invalidDomain();

    // Renews an expired token first, then calls `send` (which never checks
    // the expiry again). `notify`: a renewal that fails for good emits
    // errorRequest (and accessRejected), as a failed request would.
    APIFuture guarded(std::function<APIFuture()> send, bool notify = true);
    // The refresh grant; when it fails (lost, refused, timed out), the uuid
    // grant of the last sign-in.
    APIFuture renewToken(bool notify);
    APIFuture signInAgain(const QString &domain, const QString &fingerprint, bool notify);
    // Reads the finished reply and releases it; `afterRead` runs then. Runs
    // `reader` on it (unless the client is gone): at once for a small body,
    // on a worker for a big one, coming back to the client's thread after.
    QFuture<APIFuture> replyStep(const QFuture<QNetworkReply *> &reply, Reader reader,
                                 std::function<void()> afterRead = {});
    static RawReply takeReply(QNetworkReply *reply);
    // Inflates and parses big replies; its own threads, so that a reply is
    // never stuck behind the global pool's jobs that wait for replies.
    static QThreadPool *replyParsePool();
    // Reply step of a one-step operation.
    APIFuture readOnce(const QFuture<QNetworkReply *> &reply, Reader reader);
    // Reply step and failure handler of a guarded operation.
    APIFuture readGuarded(const QFuture<QNetworkReply *> &reply, Reader reader, bool notify,
                          std::function<void()> beforeFailure = {},
                          std::function<void()> afterRead = {});
    void notifyRequestError(const NetworkException &e);

    APIFuture sendSyncDB(const QJsonArray &body, qlonglong updateAt, const QStringList &tables,
                         int timeout);
    APIFuture sendLogs(const QJsonArray &logs);
    APIFuture sendSyncOff();
    APIFuture sendUpload(const QString &type, const QMap<QString, QString> &paths);
    // The REST operations' request below "/v1" and their reply step.
    static QNetworkRequest restRequest(const Settings &s, const QString &path);
    APIFuture readRestReply(const QFuture<QNetworkReply *> &reply);
    APIFuture sendGet(const QString &endPoint);
    APIFuture sendCreate(const QJsonObject &body, const QString &endPoint);
    APIFuture sendPatch(const QJsonObject &body, const QString &endPoint);
    APIFuture sendDelete(const QString &endPoint);
    APIFuture sendClientOrders(int page, const QString &clientUuid);

    static QJsonObject handleReply(const RawReply &reply);
    // The body's object (inflated when asked and gzip); a transport error
    // throws with it, and so does a body that is not JSON (InvalidJson). An
    // empty body is an empty object.
    static QJsonObject readObjectReply(const RawReply &reply, bool inflate);
    static QJsonObject readGzipReply(const RawReply &reply);
    static QJsonObject readOrdersPage(const RawReply &reply);
    static QJsonObject readPlainReply(const RawReply &reply);
    APIFuture readTokenStep(const QFuture<QNetworkReply *> &reply, bool recordStatus);
    // The token reply's object; a transport error or a reply without an
    // access token throws.
    static QJsonObject readTokenReply(const RawReply &reply, bool recordStatus);
    // Stores the pair of a read token reply.
    void storeToken(const QJsonObject &object);

    mutable QMutex m_mutex;
    Settings m_settings; // guarded by m_mutex
    // As QDeadlineTimer::deadline() gives it; the largest value: none.
    std::atomic<qint64> m_stopRequestsAt{std::numeric_limits<qint64>::max()};
};
