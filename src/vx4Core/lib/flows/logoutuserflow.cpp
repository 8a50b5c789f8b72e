#include "logoutuserflow.h"

#include "appcore/appenv.h"
#include "flows/flowfactory.h"

VX_REGISTER_FLOW("logout_user", LogoutUserFlow)

LogoutUserFlow::LogoutUserFlow(AppEnv *env, const AppServices &services, QJsonObject args)
    : IFlow(env, services, std::move(args), QStringLiteral("logout_user_flow"))
{
}

QFuture<QList<QJSValue>> LogoutUserFlow::run()
{
    // An empty user equals an empty user: logging out twice signals nothing.
    m_env->currentUser.set(User());
    return QtFuture::makeReadyFuture(QList<QJSValue>());
}
