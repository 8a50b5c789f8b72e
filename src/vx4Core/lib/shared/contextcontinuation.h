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

namespace ContextContinuationDetail {

// Calls `onFinished(future)` on `context`'s thread once `future` has
// finished. The watcher, a child of the context, holds `onFinished`: should
// the context go first, `onFinished` is destroyed unrun with it.
template<typename T, typename OnFinished>
void watchIn(QObject *context, const QFuture<T> &future, OnFinished onFinished)
{
    auto arm = [context, future, onFinished = std::move(onFinished)] {
        auto *watcher = new QFutureWatcher<T>(context);
        QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, onFinished] {
            watcher->deleteLater();
            onFinished(watcher->future());
        });
        watcher->setFuture(future);
    };
    // The watcher must live on the context's thread; from another thread it
    // is armed there (and never, should the context go first).
    if (QThread::currentThread() == context->thread())
        arm();
    else
        QMetaObject::invokeMethod(context, std::move(arm), Qt::QueuedConnection);
}

} // namespace ContextContinuationDetail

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
    ContextContinuationDetail::watchIn(
        context, future,
        [promise, apply = std::move(apply), failed = std::move(failed)](QFuture<T> done) {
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
    return promise->future();
}

// Hands `future`'s outcome (its result, failure or cancellation) on to
// `context`'s thread: the returned future finishes there while `context`
// lives, and ends cancelled once it is gone (an unfinished promise cancels
// when destroyed), whatever `future` does later. In place of
// then(context, ...) for a chain that goes on with Sync steps. May be called
// from any thread.
template<typename T>
QFuture<T> resumeIn(QObject *context, const QFuture<T> &future)
{
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    ContextContinuationDetail::watchIn(context, future, [promise](QFuture<T> done) {
        try {
            done.waitForFinished(); // rethrows a stored failure
            if constexpr (!std::is_void_v<T>) {
                if (done.resultCount() > 0)
                    promise->addResult(done.result());
            }
            if (done.isCanceled())
                promise->future().cancel();
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return promise->future();
}
