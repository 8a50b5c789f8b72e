#include "fakeserver.h"

#include "shared/compression/gzip.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QFutureWatcher>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

namespace {
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 422: return "Unprocessable Entity";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

QJsonObject errorBody(const QJsonValue &code, const QString &message)
{
    return QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("message"), message}};
}

QByteArray parameter(const QByteArray &header, const QByteArray &name)
{
    const QRegularExpression pattern(
        QStringLiteral("(?:^|;)\\s*%1=\"?([^\";]*)\"?").arg(QString::fromLatin1(name)));
    const auto match = pattern.match(QString::fromUtf8(header));
    return match.hasMatch() ? match.captured(1).toUtf8() : QByteArray();
}
}

// --- FakeRequest -----------------------------------------------------------

bool FakeRequest::hasHeader(const QByteArray &name) const
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QByteArray FakeRequest::header(const QByteArray &name) const
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

QByteArray FakeRequest::decodedBody() const
{
    if (header("Content-Encoding") == "gzip")
        return gzipDecompress(body);
    return body;
}

QJsonDocument FakeRequest::json() const
{
    return QJsonDocument::fromJson(decodedBody());
}

QList<FakeRequest::Part> FakeRequest::multipart() const
{
    QList<Part> parts;
    const QByteArray boundary = "--" + parameter(header("Content-Type"), "boundary");
    if (boundary.size() <= 2)
        return parts;
    qsizetype at = body.indexOf(boundary);
    while (at >= 0) {
        at += boundary.size();
        if (body.mid(at, 2) == "--")
            break;
        at += 2; // CRLF after the boundary
        const qsizetype headersEnd = body.indexOf("\r\n\r\n", at);
        const qsizetype next = body.indexOf("\r\n" + boundary, at);
        if (headersEnd < 0 || next < 0)
            break;
        Part part;
        for (const QByteArray &line : body.mid(at, headersEnd - at).split('\n')) {
            const QByteArray trimmed = line.trimmed();
            if (trimmed.toLower().startsWith("content-disposition:")) {
                part.name = parameter(trimmed.mid(20), "name");
                part.fileName = parameter(trimmed.mid(20), "filename");
            }
        }
        part.data = body.mid(headersEnd + 4, next - headersEnd - 4);
        parts << part;
        at = next + 2;
    }
    return parts;
}

QString FakeRequest::domain() const
{
    return host.section(QLatin1Char('.'), 0, 0);
}

QString FakeRequest::bearerToken() const
{
    const QByteArray value = header("Authorization");
    return value.startsWith("Bearer ") ? QString::fromUtf8(value.mid(7)) : QString();
}

// --- FakeResponse ----------------------------------------------------------

FakeResponse FakeResponse::json(const QJsonValue &value, int status)
{
    const QByteArray body = value.isArray()
        ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
        : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    return raw(status, body);
}

FakeResponse FakeResponse::gzipJson(const QJsonValue &value, int status)
{
    FakeResponse response = json(value, status);
    response.body = gzipCompress(response.body, 6);
    response.withHeader("Content-Encoding", "gzip");
    return response;
}

FakeResponse FakeResponse::raw(int status, const QByteArray &body, const QByteArray &contentType)
{
    FakeResponse response;
    response.status = status;
    response.body = body;
    if (!contentType.isEmpty())
        response.withHeader("Content-Type", contentType);
    return response;
}

FakeResponse FakeResponse::unterminated(int status, const QByteArray &body)
{
    FakeResponse response = raw(status, body);
    response.action = Action::Unterminated;
    return response;
}

FakeResponse FakeResponse::closeConnection()
{
    FakeResponse response;
    response.action = Action::Close;
    return response;
}

FakeResponse FakeResponse::noResponse()
{
    FakeResponse response;
    response.action = Action::Hang;
    return response;
}

FakeResponse &FakeResponse::withHeader(const QByteArray &name, const QByteArray &value)
{
    headers.append({name, value});
    return *this;
}

FakeResponse &FakeResponse::delayed(int milliseconds)
{
    delayMs = milliseconds;
    return *this;
}

FakeResponse &FakeResponse::heldUntil(const QFuture<void> &future)
{
    release = future;
    return *this;
}

// --- FakeTables ------------------------------------------------------------

QString FakeTables::keyOf(const QJsonObject &row)
{
    const QJsonValue uuid = row.value(QLatin1String("uuid"));
    if (uuid.isString() && !uuid.toString().isEmpty())
        return uuid.toString();
    const QString id = row.value(QLatin1String("id")).toVariant().toString();
    if (!id.isEmpty())
        return id;
    // The "config" table is keyed by its "key" column.
    return row.value(QLatin1String("key")).toString();
}

void FakeTables::upsert(const QString &table, const QJsonObject &row, qint64 stamp)
{
    QList<Row> &rows = m_tables[table];
    const QString key = keyOf(row);
    for (Row &stored : rows) {
        if (!key.isEmpty() && keyOf(stored.data) == key) {
            stored = {row, stamp};
            return;
        }
    }
    rows.append({row, stamp});
}

bool FakeTables::remove(const QString &table, const QString &key)
{
    QList<Row> &rows = m_tables[table];
    return rows.removeIf([&](const Row &r) { return keyOf(r.data) == key; }) > 0;
}

QJsonArray FakeTables::rows(const QString &table) const
{
    QJsonArray out;
    for (const Row &row : m_tables.value(table))
        out.append(row.data);
    return out;
}

QJsonArray FakeTables::changedSince(const QString &table, qint64 seconds) const
{
    QJsonArray out;
    for (const Row &row : m_tables.value(table))
        if (row.stamp > seconds)
            out.append(row.data);
    return out;
}

QStringList FakeTables::tableNames() const
{
    return m_tables.keys();
}

void FakeTables::clear()
{
    m_tables.clear();
}

// --- FakeServer ------------------------------------------------------------

FakeServer::FakeServer(QObject *parent) : QObject(parent), m_server(new QTcpServer(this))
{
    m_server->listen(QHostAddress::LocalHost, 0);
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server->nextPendingConnection()) {
            socket->setParent(this);
            m_buffers.insert(socket, {});
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                m_buffers.remove(socket);
                socket->deleteLater();
            });
        }
    });
    installPlatformRoutes();
}

FakeServer::~FakeServer()
{
    if (m_proxyInstalled)
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
}

quint16 FakeServer::port() const
{
    return m_server->serverPort();
}

QNetworkProxy FakeServer::proxy() const
{
    return QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), port());
}

void FakeServer::installAsProxy()
{
    QNetworkProxy::setApplicationProxy(proxy());
    m_proxyInstalled = true;
}

void FakeServer::route(const QByteArray &method, const QString &path, Handler handler)
{
    m_routes.append({method, path, std::move(handler)});
}

FakeServer::Handler FakeServer::handler(const QByteArray &method, const QString &path) const
{
    FakeRequest request;
    request.method = method;
    request.path = path;
    for (qsizetype i = m_routes.size() - 1; i >= 0; --i) {
        if (matches(m_routes[i].method, m_routes[i].path, request))
            return m_routes[i].handler;
    }
    return {};
}

void FakeServer::respondOnce(const QByteArray &method, const QString &path,
                             const FakeResponse &response)
{
    m_scripted.append({method, path, response});
}

QList<FakeRequest> FakeServer::requests(const QString &path) const
{
    QList<FakeRequest> out;
    for (const FakeRequest &r : m_requests)
        if (r.path == path)
            out << r;
    return out;
}

int FakeServer::count(const QString &path) const
{
    return int(requests(path).size());
}

bool FakeServer::waitForRequests(int total, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (m_requests.size() < total && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return m_requests.size() >= total;
}

qint64 FakeServer::now() const
{
    return m_clock > 0 ? m_clock : QDateTime::currentSecsSinceEpoch();
}

bool FakeServer::matches(const QByteArray &method, const QString &path, const FakeRequest &request)
{
    if (method != "*" && method != request.method)
        return false;
    if (path.endsWith(QLatin1Char('*')))
        return request.path.startsWith(path.chopped(1));
    return request.path == path;
}

void FakeServer::onReadyRead(QTcpSocket *socket)
{
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    for (;;) {
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        FakeRequest request;
        request.method = requestLine.value(0);
        const QByteArray target = requestLine.value(1);
        qsizetype length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed();
            const QByteArray value = line.mid(colon + 1).trimmed();
            request.headers.append({name, value});
            if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
                length = value.toLongLong();
        }
        if (buffer.size() < headerEnd + 4 + length)
            return; // the body is still coming
        request.body = buffer.mid(headerEnd + 4, length);
        buffer.remove(0, headerEnd + 4 + length);

        // Through a proxy the target is absolute; directly it is a path and
        // the host comes from the Host header.
        request.url = target.startsWith('/')
            ? QUrl(QStringLiteral("http://") + QString::fromUtf8(request.header("Host"))
                   + QString::fromUtf8(target))
            : QUrl(QString::fromUtf8(target));
        request.host = request.url.host();
        request.path = request.url.path(QUrl::FullyDecoded);
        request.query = QUrlQuery(request.url);
        m_requests.append(request);
        emit requestReceived(request);
        dispatch(socket, request);
    }
}

void FakeServer::dispatch(QTcpSocket *socket, const FakeRequest &request)
{
    if (m_down) {
        send(socket, request, FakeResponse::closeConnection());
        return;
    }
    for (qsizetype i = 0; i < m_scripted.size(); ++i) {
        if (matches(m_scripted[i].method, m_scripted[i].path, request)) {
            const FakeResponse response = m_scripted.takeAt(i).response;
            send(socket, request, response);
            return;
        }
    }
    for (qsizetype i = m_routes.size() - 1; i >= 0; --i) {
        if (matches(m_routes[i].method, m_routes[i].path, request)) {
            send(socket, request, m_routes[i].handler(request));
            return;
        }
    }
    send(socket, request, FakeResponse::json(errorBody(404, QStringLiteral("Not found")), 404));
}

void FakeServer::send(QTcpSocket *socket, const FakeRequest &request, const FakeResponse &response)
{
    if (response.action == FakeResponse::Action::Hang)
        return;
    const bool close = request.header("Connection").toLower() == "close"
        || request.header("Proxy-Connection").toLower() == "close";
    auto write = [socket, response, close] {
        if (response.action == FakeResponse::Action::Close) {
            socket->disconnectFromHost();
            return;
        }
        QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' '
            + reasonPhrase(response.status) + "\r\n";
        for (const auto &h : response.headers)
            out += h.first + ": " + h.second + "\r\n";
        if (response.action == FakeResponse::Action::Unterminated) {
            // The body runs until the connection closes, which it never does.
            socket->write(out + "Connection: close\r\n\r\n" + response.body);
            return;
        }
        out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        out += close ? "Connection: close\r\n" : "Connection: keep-alive\r\n";
        out += "\r\n";
        socket->write(out);
        // In pieces: a large body written whole is one block of this process
        // that is freed at once when sent, which stalls every other thread's
        // memory work for a moment; a real server is another process.
        constexpr qsizetype piece = 1024 * 1024;
        for (qsizetype at = 0; at < response.body.size(); at += piece)
            socket->write(response.body.constData() + at, qMin(piece, response.body.size() - at));
        if (close)
            socket->disconnectFromHost();
    };
    auto go = [socket, write, delayMs = response.delayMs] {
        if (delayMs > 0)
            QTimer::singleShot(delayMs, socket, write);
        else
            write();
    };
    if (response.release.isFinished()) {
        go();
        return;
    }
    // Owned by the socket: a connection that closes meanwhile takes its
    // held answer with it.
    auto *watcher = new QFutureWatcher<void>(socket);
    connect(watcher, &QFutureWatcherBase::finished, socket, [watcher, go] {
        watcher->deleteLater();
        go();
    });
    watcher->setFuture(response.release);
}

// --- the platform's endpoints ----------------------------------------------

bool FakeServer::authorised(const FakeRequest &request) const
{
    return !m_requireAuth
        || (!m_accessToken.isEmpty() && request.bearerToken() == m_accessToken);
}

FakeResponse FakeServer::reply(const FakeRequest &request, const QJsonValue &value, int status) const
{
    return request.header("Accept-Encoding").contains("gzip")
        ? FakeResponse::gzipJson(value, status)
        : FakeResponse::json(value, status);
}

FakeResponse FakeServer::issueToken()
{
    ++m_tokensIssued;
    m_accessToken = QStringLiteral("access-%1").arg(m_tokensIssued);
    m_refreshToken = QStringLiteral("refresh-%1").arg(m_tokensIssued);
    return FakeResponse::json(QJsonObject{{QStringLiteral("access_token"), m_accessToken},
                                          {QStringLiteral("refresh_token"), m_refreshToken},
                                          {QStringLiteral("expires_in"), m_tokenLifetime},
                                          {QStringLiteral("is_outdated"), m_outdated}});
}

void FakeServer::installPlatformRoutes()
{
    const QString root = QStringLiteral("/terminal");
    auto guardedRoute = [this](const QByteArray &method, const QString &path, Handler handler) {
        route(method, path, [this, handler](const FakeRequest &request) {
            if (!authorised(request))
                return reply(request, errorBody(401, QStringLiteral("Unauthorized")), 401);
            return handler(request);
        });
    };

    // Generic REST below /v1: the first path segment names the table.
    guardedRoute("*", root + QStringLiteral("/v1/*"), [this, root](const FakeRequest &request) {
        const QStringList segments =
            request.path.mid(root.size() + 4).split(QLatin1Char('/'), Qt::SkipEmptyParts);
        const QString table = segments.value(0);
        if (request.method == "GET")
            return reply(request, QJsonObject{{QStringLiteral("items"), m_tables.rows(table)}});
        if (request.method == "POST") {
            m_tables.upsert(table, request.json().object(), now());
            return reply(request, QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")}});
        }
        if (request.method == "PATCH") {
            QJsonObject row = request.json().object();
            row.insert(QStringLiteral("uuid"), segments.value(1));
            m_tables.upsert(table, row, now());
            return reply(request, QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")}});
        }
        if (request.method == "DELETE") {
            const bool removed = m_tables.remove(table, segments.value(1));
            return removed ? reply(request, QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")}})
                           : reply(request, errorBody(404, QStringLiteral("Not found")), 404);
        }
        return reply(request, errorBody(400, QStringLiteral("Bad method")), 400);
    });

    route("POST", root + QStringLiteral("/v1/registration"), [this](const FakeRequest &request) {
        const QString uuid = request.json().object().value(QLatin1String("uuid")).toString();
        if (uuid.isEmpty())
            return FakeResponse::json(errorBody(1001, QStringLiteral("uuid required")), 422);
        // As the real server once the point has approved the device: a
        // second request is refused, and the display goes on to the token.
        if (m_approveRegistrations && m_devices.contains(uuid))
            return FakeResponse::json(errorBody(1003, QStringLiteral("already registered")), 422);
        m_devices.insert(uuid);
        return FakeResponse::json(QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")},
                                              {QStringLiteral("uuid"), uuid}});
    });

    route("POST", root + QStringLiteral("/v1/oauth/token"), [this](const FakeRequest &request) {
        const QJsonObject body = request.json().object();
        const QString grant = body.value(QLatin1String("grant_type")).toString();
        if (grant == QLatin1String("uuid")) {
            const QString uuid = body.value(QLatin1String("uuid")).toString();
            if (!m_autoRegister && !m_devices.contains(uuid))
                return FakeResponse::json(errorBody(QJsonValue::Null, QStringLiteral("Unknown device")), 401);
            return issueToken();
        }
        if (grant == QLatin1String("refresh_token")) {
            const QString token = body.value(QLatin1String("refresh_token")).toString();
            if (token.isEmpty() || token != m_refreshToken)
                return FakeResponse::json(errorBody(401, QStringLiteral("Invalid refresh token")), 401);
            return issueToken();
        }
        return FakeResponse::json(errorBody(400, QStringLiteral("Unsupported grant")), 400);
    });

    route("POST", root + QStringLiteral("/v1/ping"),
          [](const FakeRequest &) { return FakeResponse::json(QJsonObject()); });

    guardedRoute("POST", root + QStringLiteral("/v1/sync-off"), [this](const FakeRequest &request) {
        return reply(request, QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")}});
    });

    guardedRoute("POST", root + QStringLiteral("/v1/logs"), [this](const FakeRequest &request) {
        const QJsonArray records = request.json().array();
        for (const QJsonValue &record : records)
            m_logs.append(record);
        return reply(request, QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")},
                                          {QStringLiteral("count"), records.size()}});
    });

    guardedRoute("POST", root + QStringLiteral("/v1/uploads/*"), [this](const FakeRequest &request) {
        m_uploads.append(request);
        QJsonArray files;
        for (const FakeRequest::Part &part : request.multipart())
            files.append(QString::fromUtf8(part.name));
        return FakeResponse::json(QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")},
                                              {QStringLiteral("files"), files}});
    });

    guardedRoute("GET", root + QStringLiteral("/v1/orders"), [this](const FakeRequest &request) {
        const QString client = request.query.queryItemValue(QStringLiteral("client_uuid"),
                                                            QUrl::FullyDecoded);
        const int page = qMax(1, request.query.queryItemValue(QStringLiteral("page")).toInt());
        constexpr int perPage = 20;
        QJsonArray matching;
        for (const QJsonValue &row : m_tables.rows(QStringLiteral("order")))
            if (row.toObject().value(QLatin1String("client_uuid")).toString() == client)
                matching.append(row);
        QJsonArray items;
        for (qsizetype i = (page - 1) * perPage; i < qMin<qsizetype>(matching.size(), page * perPage); ++i)
            items.append(matching.at(i));
        const int pages = int((matching.size() + perPage - 1) / perPage);
        return reply(request, QJsonObject{
            {QStringLiteral("items"), items},
            {QStringLiteral("_meta"), QJsonObject{{QStringLiteral("pageCount"), pages},
                                                   {QStringLiteral("currentPage"), page},
                                                   {QStringLiteral("totalCount"), matching.size()}}}});
    });

    guardedRoute("POST", root + QStringLiteral("/v2/sync-db"), [this](const FakeRequest &request) {
        const QJsonDocument document = request.json();
        if (!document.isArray())
            return reply(request, errorBody(400, QStringLiteral("Body must be an array")), 400);
        const qint64 stamp = now();
        for (const QJsonValue &change : document.array()) {
            const QJsonObject object = change.toObject();
            m_tables.upsert(object.value(QLatin1String("table")).toString(),
                            object.value(QLatin1String("fields")).toObject(), stamp);
        }
        const qint64 after =
            request.query.queryItemValue(QStringLiteral("updated_after")).toLongLong();
        QStringList wanted = request.query.allQueryItemValues(QStringLiteral("return_only[]"),
                                                              QUrl::FullyDecoded);
        if (wanted.isEmpty())
            wanted = m_tables.tableNames();
        QJsonObject tables;
        for (const QString &table : wanted) {
            const QJsonArray changed = m_tables.changedSince(table, after);
            if (!changed.isEmpty())
                tables.insert(table, changed);
        }
        return reply(request, QJsonObject{{QStringLiteral("timestamp"), stamp},
                                          {QStringLiteral("tables"), tables}});
    });
}

ThreadedFakeServer::ThreadedFakeServer() : m_thread(new QThread), m_server(new FakeServer) {}

ThreadedFakeServer::~ThreadedFakeServer()
{
    if (m_thread->isRunning()) {
        QMetaObject::invokeMethod(m_server, [server = m_server] { delete server; },
                                  Qt::BlockingQueuedConnection);
        m_thread->quit();
        m_thread->wait();
    } else {
        delete m_server;
    }
    delete m_thread;
}

void ThreadedFakeServer::start()
{
    m_server->moveToThread(m_thread);
    m_thread->start();
}
