#pragma once

#include "shared/exceptions.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QPromise>
#include <QThread>
#include <exception>
#include <memory>
#include <type_traits>

// Runs `apply(result)` (or `apply()` for a QFuture<void>) on `context`'s
// thread once `future` has finished, or `failed(e)` when it failed with an
// AppException (also one thrown by `apply`); the returned future finishes
// after that, holding whatever `failed` throws. When `context` is destroyed
// first, nothing runs and the returned future is cancelled. Qt 6.4's
// then(context, ...) instead asserts that the context is still alive when the
// result arrives. Any other exception is handed on in the returned future.
// May be called from any thread.
template<typename T, typename Apply, typename Failed>
QFuture<void> continueIn(QObject *context, const QFuture<T> &future, Apply apply, Failed failed)
{
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    auto arm = [context, future, promise, apply = std::move(apply), failed = std::move(failed)] {
        auto *watcher = new QFutureWatcher<T>(context);
        QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, promise, apply, failed] {
            watcher->deleteLater();
            QFuture<T> done = watcher->future();
            try {
                done.waitForFinished(); // rethrows a stored failure
                if (!done.isCanceled()) {
                    if constexpr (std::is_void_v<T>)
                        apply();
                    else
                        apply(done.result());
                }
            } catch (const AppException &e) {
                try {
                    failed(e);
                } catch (...) {
                    promise->setException(std::current_exception());
                }
            } catch (...) {
                promise->setException(std::current_exception());
            }
            promise->finish();
        });
        watcher->setFuture(future);
    };
    // The watcher must live on the context's thread; from another thread it
    // is armed there (and never, should the context go first).
    if (QThread::currentThread() == context->thread())
        arm();
    else
        QMetaObject::invokeMethod(context, std::move(arm), Qt::QueuedConnection);
    return promise->future();
}
