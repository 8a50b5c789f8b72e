#pragma once

#include "shared/exceptions.h"

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QThread>
#include <exception>
#include <memory>
#include <type_traits>

// A failure handler for a QFuture<T>, in place of QFuture::onFailed. Qt 6.4's
// onFailed reads the result of a parent that was cancelled (a request dropped
// at quit) and crashes, and its context form asserts that the context still
// lives when the parent finishes. onFailure():
// - hands a result on untouched and leaves a cancelled future cancelled;
// - calls `handler(e)` when the future failed with an AppException, or
//   `handler()` on any failure when the handler takes no argument, and hands
//   on what the handler returns (a T) or throws; other failures pass on;
// - with a context, calls the handler on the context's thread and only while
//   the context lives; once it is gone the failure passes on unhandled.
namespace FailureHandlerDetail {

template<typename T, typename Handler>
T handle(Handler &handler, const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const AppException &e) {
        if constexpr (std::is_invocable_v<Handler &, const AppException &>)
            return handler(e);
        else
            return handler();
    } catch (...) {
        if constexpr (std::is_invocable_v<Handler &, const AppException &>)
            throw;
        else
            return handler();
    }
}

template<typename T, typename Handler>
void settle(QPromise<T> &promise, Handler &handler, const std::exception_ptr &failure)
{
    try {
        promise.addResult(handle<T>(handler, failure));
    } catch (...) {
        promise.setException(std::current_exception());
    }
    promise.finish();
}

template<typename T, typename Handler>
QFuture<T> attach(const QFuture<T> &future, QObject *context, bool hasContext, Handler handler)
{
    static_assert(!std::is_void_v<T>, "QFuture<void>::onFailed reads no result and is safe");
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    QFuture<T> handled = promise->future();
    // A cancelled parent never runs this continuation; dropping it drops the
    // promise, which cancels `handled`.
    QFuture<T>(future).then(
        QtFuture::Launch::Sync,
        [promise, guard = QPointer<QObject>(context), hasContext,
         handler = std::move(handler)](QFuture<T> done) mutable {
            std::exception_ptr failure;
            try {
                T result = done.result(); // rethrows the parent's failure
                promise->addResult(std::move(result));
                promise->finish();
                return;
            } catch (...) {
                failure = std::current_exception();
            }
            if (hasContext && !guard) {
                promise->setException(failure);
                promise->finish();
            } else if (!hasContext || QThread::currentThread() == guard->thread()) {
                settle(*promise, handler, failure);
            } else {
                // Should the context go before this runs, the promise goes
                // with the call and `handled` ends cancelled.
                QMetaObject::invokeMethod(
                    guard.data(),
                    [promise, handler = std::move(handler), failure]() mutable {
                        settle(*promise, handler, failure);
                    },
                    Qt::QueuedConnection);
            }
        });
    return handled;
}

} // namespace FailureHandlerDetail

template<typename T, typename Handler>
QFuture<T> onFailure(const QFuture<T> &future, Handler handler)
{
    return FailureHandlerDetail::attach(future, nullptr, false, std::move(handler));
}

template<typename T, typename Handler>
QFuture<T> onFailure(const QFuture<T> &future, QObject *context, Handler handler)
{
    return FailureHandlerDetail::attach(future, context, true, std::move(handler));
}
