#pragma once

#include "patience.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFuture>
#include <optional>

// Spins the event loop until `future` finishes (the network runs on it).
template<typename T>
bool waitFinished(const QFuture<T> &future, int timeoutMs = kEventPatienceMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!future.isFinished() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return future.isFinished();
}

// The exception a finished future holds, caught as E; empty when it holds
// none or one of another class.
template<typename E, typename T>
std::optional<E> exceptionOf(const QFuture<T> &future)
{
    try {
        QFuture<T>(future).waitForFinished();
    } catch (const E &e) {
        return e;
    } catch (...) {
    }
    return std::nullopt;
}

// Spins the event loop for `ms` (to show that nothing more happens).
inline void settle(int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}
