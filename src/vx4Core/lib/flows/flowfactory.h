#pragma once

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <functional>

class AppEnv;
struct AppServices;
class IFlow;

// Builds a new flow on the heap, owned by the caller.
using FlowCreator = std::function<IFlow *(AppEnv *, const AppServices &, QJsonObject)>;

// The registry of flows by key, filled before main() by the registrars.
class FlowFactory
{
public:
    // The one registry of the process, created on first use. Written only by
    // registrars during static initialisation, read-only afterwards.
    static QHash<QString, FlowCreator> &registry();

    // A new flow for `key`, owned by the caller and never null: an unknown
    // key is logged and gives an UnknownFlow. A flow constructor's exception
    // passes out.
    static IFlow *create(QString key, AppEnv *env, const AppServices &services, QJsonObject args);
};

// Registers `Class` under `key`, in the flow's own source file:
//     VX_REGISTER_FLOW("create_order", CreateOrderFlow)
// Defines the registrar class _Reg_<Class> and its one static object. The
// core is a shared library, so registrars in it are always loaded.
#define VX_REGISTER_FLOW(key, Class)                                                               \
    namespace {                                                                                    \
    class _Reg_##Class                                                                             \
    {                                                                                              \
    public:                                                                                        \
        _Reg_##Class()                                                                             \
        {                                                                                          \
            FlowFactory::registry().insert(                                                        \
                QStringLiteral(key),                                                               \
                [](AppEnv *env, const AppServices &services, QJsonObject args) -> IFlow * {        \
                    return new Class(env, services, std::move(args));                              \
                });                                                                                \
        }                                                                                          \
    };                                                                                             \
    const _Reg_##Class vx_reg_instance_##Class;                                                    \
    }
