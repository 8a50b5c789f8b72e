#pragma once

#include "flows/iflow.h"
#include "patience.h"

#include <QFuture>
#include <QtTest>

// A flow of the test program, registered under "probe_flow": inserts a row
// into `item` (uuid argument "uuid", name "name") recording whether it ran on
// the GUI thread and on which connection; "fail" makes it throw a
// TextException ("message", "description") after the write, "crash" a
// std::runtime_error.
class ProbeFlow : public IFlow
{
public:
    ProbeFlow(AppEnv *env, AppServices services, QJsonObject args);
    QFuture<QList<QJSValue>> run() override;

    static QString itemTable();
};

// Waits for `future` with the event loop turning, so a pool task is never
// taken over by the waiting GUI thread.
template<typename T>
bool awaitFuture(const QFuture<T> &future, int timeoutMs = kEventPatienceMs)
{
    return QTest::qWaitFor([&] { return future.isFinished(); }, timeoutMs);
}
