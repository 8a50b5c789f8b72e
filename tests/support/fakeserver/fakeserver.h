#pragma once

// A loopback HTTP/1.1 server that stands in for the maker's server in tests.
//
// Start and point the client at it:
//     FakeServer server;                 // listens on 127.0.0.1, a free port
//     server.installAsProxy();           // every QNetworkAccessManager goes through it
//     api.setUseHttps(false);            // plain http: the server speaks no TLS
//     api.setHost("vx.test");            // any host name works through the proxy
//
// As an HTTP proxy it takes requests for any host name ("point1.vx.test"), so
// no name resolution is needed; it answers direct requests
// (http://127.0.0.1:<port>/...) as well. Every request is recorded
// (requests(), count(), waitForRequests()) before it is answered.
//
// Routes. The platform's endpoints below are installed at construction; tests
// add or override routes with route(): the most recently added route that
// matches wins. A path matches exactly, or as a prefix when the pattern ends
// with "*"; the method "*" matches any method. respondOnce() queues a scripted
// answer used by the next matching request only, before any route.
// handler() gives the route that now serves a path, so a test can wrap it
// (to delay the platform's answer, say):
//     server.route("POST", "/terminal/v1/ping",
//                  [](const FakeRequest &) { return FakeResponse::json({}, 500); });
//     server.respondOnce("POST", "/terminal/v1/oauth/token", FakeResponse::closeConnection());
//     server.route("GET", "/terminal/v1/menu*", [&](const FakeRequest &r) { ... });
//
// Answers: FakeResponse::json() (plain), gzipJson() (gzip body with
// "Content-Encoding: gzip"), raw() (any status, body and headers),
// unterminated() (a body without a length that never ends),
// closeConnection() (drops the connection without a byte; note that Qt
// resends a request once or twice on a reused connection that closes, so
// script closes with route(), not respondOnce()), noResponse() (never answers:
// for time-outs), and .delayed(ms) or .heldUntil(future) on any of them
// (held: it goes once the test finishes the future, e.g. a QPromise<void>
// of its own, or lets go of it). setDown(true) makes the
// whole server unreachable (every connection dropped) until setDown(false).
//
// Platform endpoints (all below "/terminal"; bodies with "Content-Encoding:
// gzip" are inflated; replies of requests that send "Accept-Encoding: gzip"
// are gzipped):
//   POST /v1/registration   {"uuid"} registers the device          -> {"status":"ok","uuid"}
//                           with setApproveRegistrations(true), a device that
//                           registered before counts as approved by its point
//                           -> 422 {"code":1003} (already registered)
//   POST /v1/oauth/token    {"grant_type":"uuid","uuid"} or
//                           {"grant_type":"refresh_token","refresh_token"}
//                           -> {"access_token","refresh_token","expires_in","is_outdated"}
//                           401 for an unknown device or refresh token
//   POST /v2/sync-db        [{"table","fields"}...] upserts rows;
//                           -> {"timestamp","tables":{name:[rows changed after updated_after]}}
//                           limited to the "return_only[]" tables when given
//   POST /v1/logs           [records] kept in logs()                 -> {"status":"ok","count"}
//   POST /v1/uploads/<type> multipart form kept in uploads()         -> {"status":"ok","files"}
//   POST /v1/ping, POST /v1/sync-off                                -> {} / {"status":"ok"}
//   GET  /v1/orders         rows of table "order" with client_uuid, 20 a page
//                           -> {"items":[...],"_meta":{"pageCount","currentPage","totalCount"}}
//   POST/PATCH/DELETE/GET /v1/<path>: rows of the table named by the first
//                           path segment (POST adds, PATCH/DELETE act on
//                           /<table>/<id or uuid>, GET lists)
// Every endpoint but registration, token and ping wants "Authorization:
// Bearer <the last issued access token>" while requireAuth() is on (the
// default) and answers 401 otherwise.
//
// Tables: tables() keeps simple in-memory tables of JSON rows keyed by
// "uuid" (or "id", or "key" for "config"), each stamped with the server clock
// when written, so later sync endpoints can serve "what changed since"
// (FakeTables::changedSince). FakePoint (fakepoint.h) keeps a point's shift of
// orders in them.

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QNetworkProxy>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>
#include <functional>

class QTcpServer;
class QTcpSocket;
class QThread;

struct FakeRequest {
    struct Part {
        QByteArray name;
        QByteArray fileName;
        QByteArray data;
    };

    QByteArray method;
    QUrl url;     // absolute, as the client asked for it
    QString host; // host name without port
    QString path; // decoded path, e.g. "/terminal/v1/ping"
    QUrlQuery query;
    QList<QPair<QByteArray, QByteArray>> headers; // as received, in order
    QByteArray body;                              // as received (maybe gzip)

    bool hasHeader(const QByteArray &name) const;
    QByteArray header(const QByteArray &name) const; // case-insensitive name
    QByteArray decodedBody() const;                  // inflated for Content-Encoding: gzip
    QJsonDocument json() const;
    QList<Part> multipart() const;
    QString domain() const;      // first label of the host name
    QString bearerToken() const; // after "Bearer ", empty when absent
};

class FakeResponse
{
public:
    enum class Action { Respond, Close, Hang, Unterminated };

    static FakeResponse json(const QJsonValue &value, int status = 200);
    static FakeResponse gzipJson(const QJsonValue &value, int status = 200);
    static FakeResponse raw(int status, const QByteArray &body,
                            const QByteArray &contentType = "application/json");
    static FakeResponse closeConnection();
    static FakeResponse noResponse();
    // Sends the status, the headers and `body` without a Content-Length and
    // leaves the connection open: the body never ends (a client must give up
    // by itself).
    static FakeResponse unterminated(int status, const QByteArray &body);

    FakeResponse &withHeader(const QByteArray &name, const QByteArray &value);
    FakeResponse &delayed(int milliseconds);
    FakeResponse &heldUntil(const QFuture<void> &release);

    Action action = Action::Respond;
    int status = 200;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    int delayMs = 0;
    QFuture<void> release; // finished (not held) unless heldUntil() was given one
};

// In-memory tables of JSON rows for the sync endpoints.
class FakeTables
{
public:
    // Adds the row, or replaces the row with the same "uuid" (else "id",
    // else "key");
    // stamps it with `stamp` (seconds) for changedSince().
    void upsert(const QString &table, const QJsonObject &row, qint64 stamp);
    bool remove(const QString &table, const QString &key);
    QJsonArray rows(const QString &table) const;
    // Rows stamped strictly after `seconds`.
    QJsonArray changedSince(const QString &table, qint64 seconds) const;
    QStringList tableNames() const;
    void clear();

private:
    struct Row {
        QJsonObject data;
        qint64 stamp = 0;
    };
    static QString keyOf(const QJsonObject &row);
    QMap<QString, QList<Row>> m_tables;
};

class FakeServer : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<FakeResponse(const FakeRequest &)>;

    explicit FakeServer(QObject *parent = nullptr);
    ~FakeServer() override;

    quint16 port() const;
    QNetworkProxy proxy() const;
    // Makes this server the application's HTTP proxy until it is destroyed.
    void installAsProxy();

    void route(const QByteArray &method, const QString &path, Handler handler);
    void respondOnce(const QByteArray &method, const QString &path, const FakeResponse &response);
    // The handler that now serves a request of this method and path (empty
    // when none does), so that a new route can wrap it.
    Handler handler(const QByteArray &method, const QString &path) const;

    QList<FakeRequest> requests() const { return m_requests; }
    QList<FakeRequest> requests(const QString &path) const;
    int count(const QString &path) const;
    void clearRequests() { m_requests.clear(); }
    // While down, every request is recorded and its connection dropped at
    // once, as a server that cannot be reached.
    void setDown(bool down) { m_down = down; }

    // Spins the event loop until `total` requests were recorded in all.
    bool waitForRequests(int total, int timeoutMs = 5000);

    // Platform state.
    FakeTables &tables() { return m_tables; }
    qint64 now() const; // the server clock, seconds; setClock() fixes it
    void setClock(qint64 seconds) { m_clock = seconds; }
    void setTokenLifetime(int seconds) { m_tokenLifetime = seconds; }
    void setOutdated(bool outdated) { m_outdated = outdated; }
    void setRequireAuth(bool require) { m_requireAuth = require; }
    // When on (the default) any device may take a token without registering.
    void setAutoRegister(bool on) { m_autoRegister = on; }
    // When on (off by default) the point approves every registration at
    // once: the device's next registration request is answered with 1003.
    void setApproveRegistrations(bool on) { m_approveRegistrations = on; }
    QString accessToken() const { return m_accessToken; }
    QString refreshToken() const { return m_refreshToken; }
    int tokensIssued() const { return m_tokensIssued; }
    QSet<QString> registeredDevices() const { return m_devices; }
    QJsonArray logs() const { return m_logs; }
    QList<FakeRequest> uploads() const { return m_uploads; }

Q_SIGNALS:
    void requestReceived(const FakeRequest &request);

private:
    struct Route {
        QByteArray method;
        QString path;
        Handler handler;
    };
    struct Scripted {
        QByteArray method;
        QString path;
        FakeResponse response;
    };

    static bool matches(const QByteArray &method, const QString &path, const FakeRequest &request);
    void onReadyRead(QTcpSocket *socket);
    void dispatch(QTcpSocket *socket, const FakeRequest &request);
    void send(QTcpSocket *socket, const FakeRequest &request, const FakeResponse &response);
    void installPlatformRoutes();
    bool authorised(const FakeRequest &request) const;
    FakeResponse reply(const FakeRequest &request, const QJsonValue &value, int status = 200) const;
    FakeResponse issueToken();

    QTcpServer *m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QList<Route> m_routes;
    QList<Scripted> m_scripted;
    QList<FakeRequest> m_requests;
    bool m_proxyInstalled = false;
    bool m_down = false;

    FakeTables m_tables;
    qint64 m_clock = 0;
    int m_tokenLifetime = 3600;
    bool m_outdated = false;
    bool m_requireAuth = true;
    bool m_autoRegister = true;
    bool m_approveRegistrations = false;
    int m_tokensIssued = 0;
    QString m_accessToken;
    QString m_refreshToken;
    QSet<QString> m_devices;
    QJsonArray m_logs;
    QList<FakeRequest> m_uploads;
};

// A FakeServer that serves from a thread of its own, so that sending a big
// answer costs the test's thread nothing. Set it up through server() before
// start(); it is deleted on its thread when this goes.
class ThreadedFakeServer
{
public:
    ThreadedFakeServer();
    ~ThreadedFakeServer();
    ThreadedFakeServer(const ThreadedFakeServer &) = delete;
    ThreadedFakeServer &operator=(const ThreadedFakeServer &) = delete;

    FakeServer *server() const { return m_server; }
    void start();

private:
    QThread *m_thread;
    FakeServer *m_server;
};
