#include "authpincodeflow.h"

#include "appcore/appenv.h"
#include "flows/flowfactory.h"
#include "flows/usershifts.h"

VX_REGISTER_FLOW("auth_pin_code", AuthPinCodeFlow)

AuthPinCodeFlow::AuthPinCodeFlow(AppEnv *env, const AppServices &services, QJsonObject args)
    : IFlow(env, services, std::move(args), QStringLiteral("auth_pincode_flow")),
      m_code(m_args.text(QStringLiteral("code")))
{
}

// The shift queries run on the pool, so the GUI thread never waits for them;
// the user and the shifts change together once both have been read. Signing
// in writes nothing, so it takes no write lock: a PIN is accepted while
// another connection writes.
QFuture<QList<QJSValue>> AuthPinCodeFlow::run()
{
    return runInFrame(
        VX_FLOW_SITE(), "[FLOW][AUTHPINCODE]",
        [this](FlowFrame &frame) {
            const User user = m_env->userModel.getByPin(m_code);
            if (!user.isValid())
                return QList<QJSValue>{QJSValue(true)};
            UserShifts::find(m_env, user.id).applyAfterCommit(frame, m_env, user);
            return QList<QJSValue>{QJSValue(false)};
        },
        FlowFrame::Lock::Read);
}
