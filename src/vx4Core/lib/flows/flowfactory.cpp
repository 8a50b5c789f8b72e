#include "flowfactory.h"

#include "flows/unknownflow.h"
#include "shared/logging.h"

QHash<QString, FlowCreator> &FlowFactory::registry()
{
    static QHash<QString, FlowCreator> flows;
    return flows;
}

IFlow *FlowFactory::create(QString key, AppEnv *env, const AppServices &services, QJsonObject args)
{
    const QHash<QString, FlowCreator> &flows = registry();
    const auto found = flows.constFind(key);
    if (found != flows.constEnd())
        return (*found)(env, services, args);
    VX_WARNING("[FLOW][FACTORY] status=error reason=unknown-flow-type name=" << key);
    return new UnknownFlow(env, services, std::move(args));
}
