#include "resetselectedorderflow.h"

#include "appcore/appenv.h"
#include "entities/order.h"
#include "flows/flowfactory.h"

VX_REGISTER_FLOW("reset_selected_order", ResetSelectedOrderFlow)

ResetSelectedOrderFlow::ResetSelectedOrderFlow(AppEnv *env, const AppServices &services,
                                               QJsonObject args)
    : IFlow(env, services, std::move(args), QStringLiteral("reset_selected_order"))
{
}

QFuture<QList<QJSValue>> ResetSelectedOrderFlow::run()
{
    m_env->selectedOrder.set(Order());
    return QtFuture::makeReadyFuture(QList<QJSValue>{QJSValue(false)});
}
