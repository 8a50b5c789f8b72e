#include "flowhashreader.h"

#include "flows/flowlog.h"
#include "shared/asyncsqlquery.h"
#include "shared/failurehandler.h"

QFuture<QList<FlowCommandHash>> FlowHashReader::unfinished()
{
    // A row written without the flag (NULL) has not finished either.
    static const QString sql = QStringLiteral(
        "SELECT * FROM flow_commands_hash WHERE COALESCE(is_finished, 0) = 0 ORDER BY id");
    return onFailure(AsyncSQLQuery::select<FlowCommandHash>(sql), [](const AppException &e) {
        VX_SPACED_LOG(2, e.message() << e.description());
        return QList<FlowCommandHash>();
    });
}
