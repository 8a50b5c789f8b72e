#include "services/vxapi/networkrequester.h"

#include "services/vxapi/networkexception.h"

#include <QCoreApplication>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QPromise>
#include <QTimer>
#include <atomic>
#include <memory>

namespace {
// The process-wide manager, made on the application thread by the first
// request and kept until the process ends.
QNetworkAccessManager *sharedAccessManager()
{
    static QNetworkAccessManager *manager = new QNetworkAccessManager;
    return manager;
}
}

QFuture<QNetworkReply *> NetworkRequester::start(Issue issue, bool ignoreSslErrors, int timeoutMs)
{
    auto promise = std::make_shared<QPromise<QNetworkReply *>>();
    QFuture<QNetworkReply *> future = promise->future();
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return future; // the promise is dropped at once: canceled

    QMetaObject::invokeMethod(
        app,
        [promise, issue = std::move(issue), ignoreSslErrors, timeoutMs]() {
            promise->start();
            QNetworkReply *reply = issue(sharedAccessManager());
            if (ignoreSslErrors)
                reply->ignoreSslErrors();
            auto done = std::make_shared<std::atomic_bool>(false);

            // The timer is a child of the reply, so a reply destroyed early
            // takes its pending time-out (and the promise it holds) with it.
            auto *timer = new QTimer(reply);
            timer->setSingleShot(true);
            QObject::connect(timer, &QTimer::timeout, reply, [promise, done, reply]() {
                if (done->exchange(true))
                    return;
                reply->abort(); // emits finished(), which now finds `done` set
                promise->setException(
                    NetworkException(QNetworkReply::TimeoutError, 1, QJsonObject()));
                promise->finish();
                reply->deleteLater(); // nobody else will ever hold it
            });
            QObject::connect(reply, &QNetworkReply::finished, reply, [promise, done, reply]() {
                if (done->exchange(true))
                    return;
                promise->addResult(reply);
                promise->finish();
            });
            timer->start(timeoutMs);
        },
        Qt::QueuedConnection);
    return future;
}

QFuture<QNetworkReply *> NetworkRequester::get(const QNetworkRequest &request, bool ignoreSslErrors)
{
    return start([request](QNetworkAccessManager *m) { return m->get(request); }, ignoreSslErrors,
                 getTimeoutMs);
}

QFuture<QNetworkReply *> NetworkRequester::post(const QNetworkRequest &request,
                                                const QByteArray &body, bool ignoreSslErrors,
                                                int timeoutMs)
{
    return start([request, body](QNetworkAccessManager *m) { return m->post(request, body); },
                 ignoreSslErrors, timeoutMs);
}

QFuture<QNetworkReply *> NetworkRequester::patch(const QNetworkRequest &request,
                                                 const QByteArray &body, bool ignoreSslErrors,
                                                 int timeoutMs)
{
    return start(
        [request, body](QNetworkAccessManager *m) {
            return m->sendCustomRequest(request, QByteArrayLiteral("PATCH"), body);
        },
        ignoreSslErrors, timeoutMs);
}

QFuture<QNetworkReply *> NetworkRequester::put(const QNetworkRequest &request,
                                               const QByteArray &body, bool ignoreSslErrors,
                                               int timeoutMs)
{
    return start([request, body](QNetworkAccessManager *m) { return m->put(request, body); },
                 ignoreSslErrors, timeoutMs);
}

QFuture<QNetworkReply *> NetworkRequester::deleteResource(const QNetworkRequest &request,
                                                          bool ignoreSslErrors, int timeoutMs)
{
    return start([request](QNetworkAccessManager *m) { return m->deleteResource(request); },
                 ignoreSslErrors, timeoutMs);
}

QFuture<QNetworkReply *> NetworkRequester::postMultipart(const QNetworkRequest &request,
                                                         QHttpMultiPart *multiPart,
                                                         bool ignoreSslErrors, int timeoutMs)
{
    return start([request, multiPart](QNetworkAccessManager *m) { return m->post(request, multiPart); },
                 ignoreSslErrors, timeoutMs);
}
