#pragma once

#include <QByteArray>
#include <QFuture>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <functional>

class QHttpMultiPart;
class QNetworkAccessManager;

// Starts HTTP requests on the process-wide access manager from any thread.
// The request is always issued on the application thread, on its next event
// loop pass (never inside the call). The future yields the finished reply
// whatever its error or HTTP status; the consumer takes its body with
// ReplyBody::bodyOf (read piece by piece as it arrived, never whole here) and
// deletes it (deleteLater).
// When the time limit passes first (never earlier than `timeoutMs` after
// the request was issued), the reply is aborted and deleted and the future
// fails with NetworkException(TimeoutError, 1, {}). A request dropped
// before it finished (its reply destroyed, or the application quit before it
// started) leaves the future canceled. With `maxReplyBytes` > 0, a reply whose
// body (as it travels, compressed or not) announces or reaches more than that
// is aborted while it downloads and the future fails with
// NetworkException(ReplyTooLarge, 1, {}), so memory stays bounded.
class NetworkRequester
{
public:
    static constexpr int getTimeoutMs = 30000;

    // The request with redirects kept to its own origin (scheme, host and
    // port): a request carrying a token never follows a redirect that would
    // hand the token to another server. Every request sent here gets it.
    static QNetworkRequest onOrigin(QNetworkRequest request);

    static QFuture<QNetworkReply *> get(const QNetworkRequest &request, bool ignoreSslErrors,
                                        qint64 maxReplyBytes = 0);
    static QFuture<QNetworkReply *> post(const QNetworkRequest &request, const QByteArray &body,
                                         bool ignoreSslErrors, int timeoutMs,
                                         qint64 maxReplyBytes = 0);
    static QFuture<QNetworkReply *> patch(const QNetworkRequest &request, const QByteArray &body,
                                          bool ignoreSslErrors, int timeoutMs,
                                          qint64 maxReplyBytes = 0);
    static QFuture<QNetworkReply *> put(const QNetworkRequest &request, const QByteArray &body,
                                        bool ignoreSslErrors, int timeoutMs,
                                        qint64 maxReplyBytes = 0);
    static QFuture<QNetworkReply *> deleteResource(const QNetworkRequest &request,
                                                   bool ignoreSslErrors, int timeoutMs,
                                                   qint64 maxReplyBytes = 0);
    // `multiPart` is not taken over: the caller keeps it alive until the
    // reply has finished and releases it afterwards.
    static QFuture<QNetworkReply *> postMultipart(const QNetworkRequest &request,
                                                  QHttpMultiPart *multiPart,
                                                  bool ignoreSslErrors, int timeoutMs,
                                                  qint64 maxReplyBytes = 0);

private:
    using Issue = std::function<QNetworkReply *(QNetworkAccessManager *)>;
    static QFuture<QNetworkReply *> start(Issue issue, bool ignoreSslErrors, int timeoutMs,
                                          qint64 maxReplyBytes);
};
