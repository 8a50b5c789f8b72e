#pragma once

#include "flows/flowframe.h"

#include <functional>

class AppEnv;

// The run of a booking flow that asks the server before it writes: `send`
// reads and sends on a pool thread outside any transaction, so no write lock
// is held while the server takes its time; only when the server has accepted
// does `write` run in the shared frame. A refusal in either step is logged at
// the flow's site under its tag and becomes [message, description]; a refused
// request writes nothing.
class BookingRequest
{
public:
    static QFuture<QList<QJSValue>> run(AppEnv *env, FlowSite site, const char *tag,
                                        std::function<void()> send, FlowFrame::Body write);
};
