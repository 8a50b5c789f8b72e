#include "iflowcommand.h"

#include "flows/flowresult.h"
#include "shared/asyncsqlquery.h"
#include "shared/logging.h"

#include <QJsonDocument>

IFlowCommand::IFlowCommand(AppEnv *env, const AppServices &services, const QJsonObject &args,
                           const QString &flowName, const QString &entityUuid)
    : m_env(env), m_services(services), m_args(args), m_flowName(flowName), m_entityUuid(entityUuid)
{
}

IFlowCommand::~IFlowCommand() = default;

QFuture<QList<QJSValue>> IFlowCommand::up()
{
    if (AsyncSQLQuery::isGuiThread())
        return QtConcurrent::run(QThreadPool::globalInstance(), [this] { return journalled(true); });
    return QtFuture::makeReadyFuture(journalled(true));
}

QFuture<QList<QJSValue>> IFlowCommand::down()
{
    if (AsyncSQLQuery::isGuiThread())
        return QtConcurrent::run(QThreadPool::globalInstance(), [this] { return journalled(false); });
    return QtFuture::makeReadyFuture(journalled(false));
}

QList<QJSValue> IFlowCommand::journalled(bool forward)
{
    const char *op = forward ? "up" : "down";
    QVariant id;
    try {
        static const QString insert = QStringLiteral(
            "INSERT INTO flow_commands_hash (flow_name, command_name, entity_uuid, flow_args, "
            "is_finished) VALUES (:flow, :command, :entity, :args, 0)");
        id = AsyncSQLQuery::runQuery(
                 insert, {{QStringLiteral(":flow"), m_flowName},
                          {QStringLiteral(":command"), name()},
                          {QStringLiteral(":entity"), m_entityUuid},
                          {QStringLiteral(":args"),
                           QString::fromUtf8(QJsonDocument(m_args).toJson(QJsonDocument::Compact))}})
                 .lastInsertId();
        const FlowResult result = forward ? templateRun().result() : templateDown().result();
        if (result.isFailure())
            throw TextException(result.first(), result.second());
        AsyncSQLQuery::runQuery(QStringLiteral("UPDATE flow_commands_hash SET is_finished = 1 WHERE id = :id"),
                                {{QStringLiteral(":id"), id}});
        return result.values();
    } catch (const AppException &e) {
        VX_WARNING("[FLOW_CMD] op=" << op << " status=error command=" << name() << " msg="
                                    << e.message() << " desc=" << e.description());
        if (id.isValid()) {
            try {
                AsyncSQLQuery::runQuery(
                    QStringLiteral("UPDATE flow_commands_hash SET error_message = :message, "
                                   "error_description = :description WHERE id = :id"),
                    {{QStringLiteral(":message"), e.message()},
                     {QStringLiteral(":description"), e.description()},
                     {QStringLiteral(":id"), id}});
            } catch (const AppException &) {
                // already logged as "[SQL]"; the row stays unfinished either way
            }
        }
        return FlowResult::failure(e.message(), e.description()).values();
    }
}
