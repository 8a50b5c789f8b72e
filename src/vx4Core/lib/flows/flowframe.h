#pragma once

#include "appcore/tableset.h"
#include "shared/logging.h"

#include <QByteArray>
#include <QFuture>
#include <QJSValue>
#include <QList>
#include <functional>

class AppEnv;

// Where a flow's failure line is logged from: the flow's source file, its
// body's function name ("CreateOrderFlow::run::<lambda_1>::operator ()"),
// the line and the level.
struct FlowSite
{
    const char *file = "";
    QByteArray function;
    int line = 0;
    int level = 2;

    // `prettyFunction` is the flow's run() as Q_FUNC_INFO gives it; the body
    // is the `lambda`-th lambda in it.
    static FlowSite at(const char *file, const char *prettyFunction, int line, int level = 2,
                       int lambda = 1);
};

// The site of the flow body started in this function; optional arguments:
// level (2 warning by default, 3 critical) and the body lambda's number.
#define VX_FLOW_SITE(...) FlowSite::at(logging::baseName(__FILE__), Q_FUNC_INFO, __LINE__ __VA_OPT__(,) __VA_ARGS__)

// The one frame every flow body runs in: on the global pool, on that pool
// thread's own connection, inside one BEGIN IMMEDIATE transaction (taking the
// write lock up front, so a body that reads and then writes waits for a
// concurrent writer instead of failing with SQLITE_BUSY). An AppException
// rolls back, logs "<tag> status=error msg=… desc=…" at the site and becomes
// the result [message, description]; the tables the body marked are
// announced through AppEnv::tablesChanged, queued to AppEnv's thread, only
// after the commit.
class FlowFrame
{
public:
    using Body = std::function<QList<QJSValue>(FlowFrame &)>;

    // The body wrote rows of these tables.
    void changed(const QString &table) { m_tables.insert(table); }
    void changed(const TableSet &tables) { m_tables.unite(tables); }
    const TableSet &tables() const { return m_tables; }

    // Starts `body` on the global pool and returns its result's future.
    // `tag` is the flow's bracketed tags, e.g. "[FLOW][CREATEORDER]".
    static QFuture<QList<QJSValue>> run(AppEnv *env, FlowSite site, const char *tag, Body body);

    // Runs `body` in the frame on the calling thread, which must not be the
    // GUI thread.
    static QList<QJSValue> execute(AppEnv *env, const FlowSite &site, const char *tag,
                                   const Body &body);

private:
    FlowFrame() = default;
    TableSet m_tables;
};
