#pragma once

#include "shared/exceptions.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QPromise>
#include <exception>
#include <memory>

// Runs `apply(result)` on `context`'s thread once `future` has a result, or
// `failed(e)` when it failed with an AppException; the returned future
// finishes after that. When `context` is destroyed first, nothing runs and
// the returned future is cancelled. (Qt 6.4's then(context, ...) asserts
// that the context is still alive when the result arrives.) Any other
// exception is handed on in the returned future.
template<typename T, typename Apply, typename Failed>
QFuture<void> continueIn(QObject *context, const QFuture<T> &future, Apply apply, Failed failed)
{
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    auto *watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context,
                     [watcher, promise, apply = std::move(apply), failed = std::move(failed)] {
                         watcher->deleteLater();
                         QFuture<T> done = watcher->future();
                         try {
                             done.waitForFinished(); // rethrows a stored failure
                             if (!done.isCanceled())
                                 apply(done.result());
                         } catch (const AppException &e) {
                             failed(e);
                         } catch (...) {
                             promise->setException(std::current_exception());
                         }
                         promise->finish();
                     });
    watcher->setFuture(future);
    return promise->future();
}
