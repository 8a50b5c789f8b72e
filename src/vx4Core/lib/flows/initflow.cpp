#include "initflow.h"

#include "appcore/appenv.h"
#include "appcore/configs/waiterconfig.h"
#include "flows/flowfactory.h"
#include "flows/usershifts.h"
#include "repos/envrepo.h"

#include <QJsonDocument>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

VX_REGISTER_FLOW("init_user_flow", InitUserFlow)

InitUserFlow::InitUserFlow(AppEnv *env, const AppServices &services, QJsonObject args)
    : IFlow(env, services, std::move(args), QStringLiteral("init_user_flow")),
      m_code(m_args.text(QStringLiteral("code")))
{
}

QFuture<QList<QJSValue>> InitUserFlow::run()
{
    const FlowSite site = VX_FLOW_SITE(3);
    return QtConcurrent::run(QThreadPool::globalInstance(), [this, site] {
        // The user model is reloaded before the transaction begins: its rows
        // change on the GUI thread, which must not wait for our write lock
        // while we wait for it. A failed reload is logged by the model; the
        // users loaded before serve.
        m_env->userModel.update(QString()).waitForFinished();
        // Finding the user and the shifts only reads, so no writer holds it
        // up; only remembering a user who gave a PIN takes the write lock.
        SignIn signIn;
        const QList<QJSValue> found = FlowFrame::execute(
            m_env, site, "[FLOW][INIT]",
            [this, &signIn](FlowFrame &frame) { return find(frame, signIn); },
            FlowFrame::Lock::Read);
        // A failure is [message, description].
        if (!signIn.remember || found.size() != 1)
            return found;
        return FlowFrame::execute(m_env, site, "[FLOW][INIT]", [this, &signIn](FlowFrame &frame) {
            rememberUser(signIn.user.id);
            signIn.shifts.applyAfterCommit(frame, m_env, signIn.user);
            return QList<QJSValue>{QJSValue(false)};
        });
    });
}

void InitUserFlow::rememberUser(int userId) const
{
    const QString key = m_env->waiterConfig.get().key();
    // A missing or unreadable value gives an empty object: the defaults.
    const QJsonObject stored = QJsonDocument::fromJson(ENVRepo::selectENV(key).toUtf8()).object();
    WaiterConfig config(stored);
    config.user_id = userId;
    ENVRepo::insertENV(
        key, QString::fromUtf8(QJsonDocument(config.toJson()).toJson(QJsonDocument::Compact)));
}

QList<QJSValue> InitUserFlow::find(FlowFrame &frame, SignIn &signIn) const
{
    if (m_code.isEmpty()) {
        // The remembered user is taken even when no loaded user has its id.
        const User user = m_env->userModel.getById(m_env->waiterConfig.get().user_id);
        UserShifts::find(m_env, user.id).applyAfterCommit(frame, m_env, user);
        return {QJSValue(false)};
    }
    const User user = m_env->userModel.getByPin(m_code);
    if (!user.isValid())
        return {QJSValue(true)};
    signIn = {user, UserShifts::find(m_env, user.id), true};
    return {QJSValue(false)};
}
