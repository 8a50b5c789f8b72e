#pragma once

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <functional>

class AppEnv;
struct AppServices;
class IFlowCommand;

// Builds a new command on the heap, owned by the caller, from the environment,
// the service record, the command's arguments, the name of its flow and the
// uuid of the entity it works on.
using FlowCommandCreator = std::function<IFlowCommand *(
    AppEnv *, const AppServices &, const QJsonObject &, const QString &, const QString &)>;

// The registry of flow commands by type, filled before main() by registrars.
class FlowCommandsFactory
{
public:
    static QHash<QString, FlowCommandCreator> &registry();

    // A new command of `type`, never null: an unknown type is logged and
    // gives an UnknownFlowCommand.
    static IFlowCommand *create(const QString &type, AppEnv *env, const AppServices &services,
                                const QJsonObject &args, const QString &flowName,
                                const QString &entityUuid);
};

// Registers `Class` under `type` in the command's own source file; defines
// the registrar class _Reg_<Class> and its one static object.
#define VX_REGISTER_FLOW_COMMAND(type, Class)                                                      \
    namespace {                                                                                    \
    class _Reg_##Class                                                                             \
    {                                                                                              \
    public:                                                                                        \
        _Reg_##Class()                                                                             \
        {                                                                                          \
            FlowCommandsFactory::registry().insert(                                                \
                QStringLiteral(type),                                                              \
                [](AppEnv *env, const AppServices &services, const QJsonObject &args,              \
                   const QString &flowName, const QString &entityUuid) -> IFlowCommand * {         \
                    return new Class(env, services, args, flowName, entityUuid);                   \
                });                                                                                \
        }                                                                                          \
    };                                                                                             \
    const _Reg_##Class vx_reg_instance_##Class;                                                    \
    }
