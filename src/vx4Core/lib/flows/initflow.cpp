#include "initflow.h"

#include "appcore/appenv.h"
#include "appcore/configs/waiterconfig.h"
#include "flows/flowfactory.h"
#include "flows/usershifts.h"
#include "repos/envrepo.h"

#include <QJsonDocument>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <atomic>
#include <chrono>

VX_REGISTER_FLOW("init_user_flow", InitUserFlow)

InitUserFlow::InitUserFlow(AppEnv *env, const AppServices &services, QJsonObject args)
    : IFlow(env, services, std::move(args), QStringLiteral("init_user_flow")),
      m_code(m_args.text(QStringLiteral("code")))
{
}

namespace {
// A remembered user waits at most this long for a busy database (each try
// also waits out the connection's busy timeout).
constexpr int INIT_REMEMBER_ATTEMPTS = 12;
constexpr std::chrono::milliseconds INIT_REMEMBER_PAUSE{1000};

// The sign-in that asked last; an older one still waiting to be written
// gives way to it.
std::atomic<quint64> initLatestRemember{0};

QJsonObject initStoredWaiterConfig(const QString &key)
{
    // A missing or unreadable value gives an empty object: the defaults.
    return QJsonDocument::fromJson(ENVRepo::selectENV(key).toUtf8()).object();
}
}

QFuture<QList<QJSValue>> InitUserFlow::run()
{
    const FlowSite site = VX_FLOW_SITE(3);
    return QtConcurrent::run(QThreadPool::globalInstance(), [this, site] {
        // The user model is reloaded before the transaction begins: its rows
        // change on the GUI thread, which must not wait for our read while
        // we wait for it. A failed reload is logged by the model; the users
        // loaded before serve.
        m_env->userModel.update(QString()).waitForFinished();
        Remember remember;
        const QList<QJSValue> found = FlowFrame::execute(
            m_env, site, "[FLOW][INIT]",
            [this, &remember](FlowFrame &frame) { return find(frame, remember); },
            FlowFrame::Lock::Read);
        // A failure is [message, description]: nobody signed in.
        if (remember.userId != 0 && found.size() == 1)
            rememberLater(remember, site);
        return found;
    });
}

void InitUserFlow::rememberLater(const Remember &remember, const FlowSite &site) const
{
    // Runs after this flow has been deleted: it keeps only plain values.
    const QString key = m_env->waiterConfig.get().key();
    const int userId = remember.userId;
    const quint64 turn = remember.turn;
    QThreadPool::globalInstance()->start([key, userId, site, turn] {
        FlowFrame::executeWhenFree(
            nullptr, site, "[FLOW][INIT]",
            [key, userId, turn](FlowFrame &) {
                if (turn == initLatestRemember.load()) {
                    WaiterConfig config(initStoredWaiterConfig(key));
                    config.user_id = userId;
                    ENVRepo::insertENV(key, QString::fromUtf8(QJsonDocument(config.toJson())
                                                                  .toJson(QJsonDocument::Compact)));
                }
                return QList<QJSValue>();
            },
            INIT_REMEMBER_ATTEMPTS, INIT_REMEMBER_PAUSE);
    });
}

QList<QJSValue> InitUserFlow::find(FlowFrame &frame, Remember &remember) const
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
    UserShifts::find(m_env, user.id).applyAfterCommit(frame, m_env, user);
    // Every PIN sign-in takes a turn, also one that writes nothing: an
    // earlier one still waiting must not overwrite who signed in last.
    remember.turn = ++initLatestRemember;
    const WaiterConfig stored(initStoredWaiterConfig(m_env->waiterConfig.get().key()));
    if (stored.user_id != user.id)
        remember.userId = user.id;
    return {QJSValue(false)};
}
