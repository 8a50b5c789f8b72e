#include "flowcommandsfactory.h"

#include "flows/flowlog.h"
#include "flows/unknownflowcommand.h"

QHash<QString, FlowCommandCreator> &FlowCommandsFactory::registry()
{
    static QHash<QString, FlowCommandCreator> commands;
    return commands;
}

IFlowCommand *FlowCommandsFactory::create(const QString &type, AppEnv *env,
                                          const AppServices &services, const QJsonObject &args,
                                          const QString &flowName, const QString &entityUuid)
{
    const QHash<QString, FlowCommandCreator> &commands = registry();
    const auto found = commands.constFind(type);
    if (found != commands.constEnd())
        return (*found)(env, services, args, flowName, entityUuid);
    VX_SPACED_LOG(2, "unknown command type" << type << args << flowName << entityUuid);
    return new UnknownFlowCommand(env, services, args, flowName, entityUuid);
}
