#include "closepersonalshiftflow.h"

#include "appcore/appenv.h"
#include "flows/flowfactory.h"
#include "logic/logicservice.h"
#include "repos/entityrepo.h"
#include "services/businessaccess/businessaccessservice.h"
#include "shared/exceptions.h"

#include <QCoreApplication>
#include <QDateTime>

VX_REGISTER_FLOW("close_personal_shift", ClosePersonalShiftFlow)

namespace {
// The business action of closing a personal shift.
constexpr int kClosePersonalShiftAction = 4;

QString closePersonalShiftTr(const char *text)
{
    return QCoreApplication::translate("ClosePersonalShiftFlow", text);
}
}

ClosePersonalShiftFlow::ClosePersonalShiftFlow(AppEnv *env, const AppServices &services,
                                               QJsonObject args)
    : IFlow(env, services, std::move(args), QStringLiteral("close_personal_shift_flow")),
      m_uuid(m_args.text(QStringLiteral("uuid"), env->personalShift.get().uuid)),
      m_closeDate(
          m_args.integer64(QStringLiteral("close_date"), QDateTime::currentSecsSinceEpoch()))
{
}

QFuture<QList<QJSValue>> ClosePersonalShiftFlow::run()
{
    return runInFrame(VX_FLOW_SITE(), "[FLOW][CLOSEPERSONALSHIFT]",
                      [this](FlowFrame &frame) { return close(frame); });
}

QList<QJSValue> ClosePersonalShiftFlow::close(FlowFrame &frame) const
{
    const QString refused = closePersonalShiftTr("Невозможно закрыть личную смену!");
    const AccessResult access = m_businessAccess->check(kClosePersonalShiftAction, QVariant());
    if (!access.allowed)
        throw TextException(refused, access.message);

    // Only a stored personal shift is closed here: an unknown uuid would
    // store an empty row, and the general shift has its own gate.
    Shift shift = m_logic->shiftByUuid(m_uuid).shift().result();
    if (shift.uuid.isEmpty() || shift.type != Shift::PERSONAL)
        throw TextException(refused, closePersonalShiftTr("Смена не найдена"));

    shift.set_updated_at(m_closeDate);
    shift.set_closed_at(m_closeDate);

    EntityRepo::insert(shift).waitForFinished();
    frame.journal(shift);
    frame.changed(Shift::TABLE_NAME);

    AppEnv *env = m_env;
    frame.afterCommitOn(&env->shiftModel, [env, shift] { env->shiftModel.merge({shift}); });
    frame.afterCommit([env, shift] { env->personalShift.set(shift); });
    return {};
}
