#pragma once

#include "shared/exceptions.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <functional>

// How a finished future ended, as the core reports it.
struct FutureOutcome
{
    bool ok = false;
    bool canceled = false;
    QString message;     // the failure's message, when it failed
    QString description; // and its description
};

// Calls `done` on `context`'s thread once `future` has finished, whether it
// succeeded, failed or was cancelled; nothing is called once `context` is
// gone.
template<typename T>
void whenFinished(const QFuture<T> &future, QObject *context,
                  std::function<void(const FutureOutcome &)> done)
{
    auto *watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context,
                     [watcher, done = std::move(done)] {
                         QFuture<T> finished = watcher->future();
                         watcher->deleteLater();
                         FutureOutcome outcome;
                         try {
                             finished.waitForFinished(); // rethrows a stored failure
                             outcome.canceled = finished.isCanceled();
                             outcome.ok = !outcome.canceled;
                         } catch (const AppException &e) {
                             outcome.message = e.message();
                             outcome.description = e.description();
                         } catch (const std::exception &e) {
                             outcome.message = AppException().message();
                             outcome.description = QString::fromUtf8(e.what());
                         } catch (...) {
                             outcome.message = AppException().message();
                         }
                         done(outcome);
                     });
    watcher->setFuture(future);
}
