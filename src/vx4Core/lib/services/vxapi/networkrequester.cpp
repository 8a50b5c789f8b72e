#include "services/vxapi/networkrequester.h"

#include "services/vxapi/networkexception.h"
#include "services/vxapi/replybody.h"
#include "shared/dbconnectionregistry.h"

#include <QCoreApplication>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QPromise>
#include <QTimer>
#include <atomic>
#include <memory>

QNetworkRequest NetworkRequester::onOrigin(QNetworkRequest request)
{
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::SameOriginRedirectPolicy);
    return request;
}

QFuture<QNetworkReply *> NetworkRequester::start(Issue issue, bool ignoreSslErrors, int timeoutMs,
                                                 qint64 maxReplyBytes)
{
    auto promise = std::make_shared<QPromise<QNetworkReply *>>();
    QFuture<QNetworkReply *> future = promise->future();
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return future; // the promise is dropped at once: canceled

    QMetaObject::invokeMethod(
        app,
        [promise, issue = std::move(issue), ignoreSslErrors, timeoutMs, maxReplyBytes]() {
            promise->start();
            // The shared manager is made here by the first request, so it
            // belongs to the application thread.
            QNetworkReply *reply = issue(DbConnectionRegistry::instance()->networkAccessManager());
            if (ignoreSslErrors)
                reply->ignoreSslErrors();
            auto done = std::make_shared<std::atomic_bool>(false);

            // The timer is a child of the reply, so a reply destroyed early
            // takes its pending time-out (and the promise it holds) with it.
            auto *timer = new QTimer(reply);
            timer->setSingleShot(true);
            // Never before its time: a caller that sets the limit to end
            // with a deadline of its own takes the time-out as that deadline
            // having passed (a coarse timer may fire up to 5 % early).
            timer->setTimerType(Qt::PreciseTimer);
            // Ends the request without a reply: the time limit passed, or the
            // body outgrew the size limit.
            auto abandon = [promise, done, reply](int error) {
                if (done->exchange(true))
                    return;
                reply->abort(); // completes the body, which now finds `done` set
                promise->setException(NetworkException(error, 1, QJsonObject()));
                promise->finish();
                reply->deleteLater(); // nobody else will ever hold it
            };
            // The body is read as it arrives, in slices (never copied whole
            // on this thread); the reply is handed on once it has finished
            // and all of it was read, so the consumer's ReplyBody::bodyOf
            // costs nothing.
            ReplyBody *body = ReplyBody::attach(reply, maxReplyBytes);
            QObject::connect(body, &ReplyBody::tooLarge, reply,
                             [abandon] { abandon(NetworkException::ReplyTooLarge); });
            QObject::connect(body, &ReplyBody::complete, reply, [promise, done, reply]() {
                if (done->exchange(true))
                    return;
                promise->addResult(reply);
                promise->finish();
            });
            QObject::connect(timer, &QTimer::timeout, reply,
                             [abandon] { abandon(QNetworkReply::TimeoutError); });
            timer->start(timeoutMs);
        },
        Qt::QueuedConnection);
    return future;
}

QFuture<QNetworkReply *> NetworkRequester::get(const QNetworkRequest &request, bool ignoreSslErrors,
                                               qint64 maxReplyBytes)
{
    return start([request = onOrigin(request)](QNetworkAccessManager *m) { return m->get(request); }, ignoreSslErrors,
                 getTimeoutMs, maxReplyBytes);
}

QFuture<QNetworkReply *> NetworkRequester::post(const QNetworkRequest &request,
                                                const QByteArray &body, bool ignoreSslErrors,
                                                int timeoutMs, qint64 maxReplyBytes)
{
    return start([request = onOrigin(request), body](QNetworkAccessManager *m) { return m->post(request, body); },
                 ignoreSslErrors, timeoutMs, maxReplyBytes);
}

QFuture<QNetworkReply *> NetworkRequester::patch(const QNetworkRequest &request,
                                                 const QByteArray &body, bool ignoreSslErrors,
                                                 int timeoutMs, qint64 maxReplyBytes)
{
    return start(
        [request = onOrigin(request), body](QNetworkAccessManager *m) {
            return m->sendCustomRequest(request, QByteArrayLiteral("PATCH"), body);
        },
        ignoreSslErrors, timeoutMs, maxReplyBytes);
}

QFuture<QNetworkReply *> NetworkRequester::put(const QNetworkRequest &request,
                                               const QByteArray &body, bool ignoreSslErrors,
                                               int timeoutMs, qint64 maxReplyBytes)
{
    return start([request = onOrigin(request), body](QNetworkAccessManager *m) { return m->put(request, body); },
                 ignoreSslErrors, timeoutMs, maxReplyBytes);
}

QFuture<QNetworkReply *> NetworkRequester::deleteResource(const QNetworkRequest &request,
                                                          bool ignoreSslErrors, int timeoutMs,
                                                          qint64 maxReplyBytes)
{
    return start([request = onOrigin(request)](QNetworkAccessManager *m) { return m->deleteResource(request); },
                 ignoreSslErrors, timeoutMs, maxReplyBytes);
}

QFuture<QNetworkReply *> NetworkRequester::postMultipart(const QNetworkRequest &request,
                                                         QHttpMultiPart *multiPart,
                                                         bool ignoreSslErrors, int timeoutMs,
                                                         qint64 maxReplyBytes)
{
    return start([request = onOrigin(request), multiPart](QNetworkAccessManager *m) { return m->post(request, multiPart); },
                 ignoreSslErrors, timeoutMs, maxReplyBytes);
}
