#include "opengeneralshiftflow.h"

#include "appcore/appenv.h"
#include "flows/flowfactory.h"
#include "flows/shift/cashbalance.h"
#include "logic/logicservice.h"
#include "repos/entityrepo.h"
#include "services/businessaccess/businessaccessservice.h"
#include "shared/exceptions.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QUuid>

VX_REGISTER_FLOW("open_shift", OpenGeneralShiftFlow)

namespace {
// The business action of opening the general shift.
constexpr int kOpenShiftAction = 0;

QString openGeneralShiftTr(const char *text)
{
    return QCoreApplication::translate("OpenGeneralShiftFlow", text);
}
}

OpenGeneralShiftFlow::OpenGeneralShiftFlow(AppEnv *env, const AppServices &services,
                                           QJsonObject args)
    : IFlow(env, services, std::move(args), QStringLiteral("open_general_shift_flow")),
      m_userId(m_args.integer(QStringLiteral("user_id"), env->currentUser.get().id)),
      m_newUuid(QUuid::createUuid().toString(QUuid::WithoutBraces)),
      m_openDate(m_args.integer64(QStringLiteral("open_date"), QDateTime::currentSecsSinceEpoch())),
      m_comment(m_args.text(QStringLiteral("comment"))),
      m_cashBalance(m_args.array(QStringLiteral("cash_balance_json")))
{
}

QFuture<QList<QJSValue>> OpenGeneralShiftFlow::run()
{
    return runInFrame(VX_FLOW_SITE(), "[FLOW][OPENGENERALSHIFT]",
                      [this](FlowFrame &frame) { return open(frame); });
}

QList<QJSValue> OpenGeneralShiftFlow::open(FlowFrame &frame) const
{
    const AccessResult access = m_businessAccess->check(kOpenShiftAction, QVariant());
    if (!access.allowed)
        throw TextException(openGeneralShiftTr("Невозможно открыть смену!"), access.message);

    // Only users with a PIN are loaded, so one without a PIN is not found.
    const User user = m_env->userModel.getById(m_userId);
    if (!user.isValid())
        throw TextException(openGeneralShiftTr("Пользователь не найден!"), access.message);

    const QString given = m_args.uuid(QStringLiteral("uuid"));
    // The row would replace a stored shift with its orders' history.
    if (!given.isEmpty() && !m_logic->shift(given).shift().result().uuid.isEmpty())
        throw TextException(openGeneralShiftTr("Невозможно открыть смену!"),
                            openGeneralShiftTr("Смена уже существует"));
    Shift shift;
    shift.set_uuid(given.isEmpty() ? m_newUuid : given);
    shift.set_parent_uuid(QString());
    shift.set_type(Shift::GENERAL);
    shift.set_user_id(user.id);
    // The query runs even when the caller fixes the number: its failure
    // still fails the flow.
    const int next = m_logic->shift(QString()).nextGeneralShiftNumber().result();
    shift.set_number(m_args.integer(QStringLiteral("number"), next));
    shift.set_is_fiscal(false);
    shift.set_created_by(user.id);
    shift.set_created_at(m_openDate);
    shift.set_updated_at(m_openDate);
    shift.set_closed_at(0);

    const CashBalance cash = CashBalance::read(m_cashBalance, shift.uuid, ShiftAmountType::CREATED);
    shift.set_created_amount(cash.total);
    shift.set_created_comment(m_comment);

    EntityRepo::insert(shift).waitForFinished();
    frame.journal(shift);
    EntityRepo::insert(cash.amounts).waitForFinished();
    frame.journal(cash.amounts);
    frame.changed({Shift::TABLE_NAME, ShiftAmount::TABLE_NAME});

    AppEnv *env = m_env;
    frame.afterCommitOn(&env->shiftModel, [env, shift] { env->shiftModel.merge({shift}); });
    frame.afterCommit([env, shift] {
        env->generalShift.set(shift);
        env->personalShift.set(Shift());
    });
    return {QJSValue(false)};
}
