#include "closegeneralshiftflow.h"

#include "appcore/appenv.h"
#include "flows/flowfactory.h"
#include "flows/shift/cashbalance.h"
#include "logic/logicservice.h"
#include "repos/entityrepo.h"
#include "services/businessaccess/businessaccessservice.h"
#include "shared/exceptions.h"

#include <QCoreApplication>
#include <QDateTime>

VX_REGISTER_FLOW("close_shift", CloseGeneralShiftFlow)

namespace {
// The business action of closing the general shift.
constexpr int kCloseShiftAction = 1;

QString closeGeneralShiftTr(const char *text)
{
    return QCoreApplication::translate("CloseGeneralShiftFlow", text);
}
}

CloseGeneralShiftFlow::CloseGeneralShiftFlow(AppEnv *env, const AppServices &services,
                                             QJsonObject args)
    : IFlow(env, services, std::move(args), QStringLiteral("close_general_shift_flow")),
      m_userId(m_args.integer(QStringLiteral("user_id"), env->currentUser.get().id)),
      m_closeDate(
          m_args.integer64(QStringLiteral("close_date"), QDateTime::currentSecsSinceEpoch())),
      m_comment(m_args.text(QStringLiteral("comment"))),
      m_cashBalance(m_args.array(QStringLiteral("cash_balance_json")))
{
}

QFuture<QList<QJSValue>> CloseGeneralShiftFlow::run()
{
    return runInFrame(VX_FLOW_SITE(), "[FLOW][CLOSEGENERALSHIFT]",
                      [this](FlowFrame &frame) { return close(frame); });
}

bool CloseGeneralShiftFlow::closeKktShifts(QStringList &unconfirmed) const
{
    Q_UNUSED(unconfirmed);
    return false;
}

QStringList CloseGeneralShiftFlow::reconcileAcquiring() const
{
    return {};
}

QList<QJSValue> CloseGeneralShiftFlow::close(FlowFrame &frame) const
{
    const QString refused = closeGeneralShiftTr("Невозможно закрыть смену");
    const AccessResult access = m_businessAccess->check(kCloseShiftAction, QVariant());
    if (!access.allowed)
        throw TextException(refused, access.message);

    if (!m_env->userModel.getById(m_userId).isValid())
        throw TextException(closeGeneralShiftTr("Пользователь не найден"), QString());

    // Without a current general shift there is nothing to close, and its
    // empty uuid would pick up personal shifts that have no parent.
    const QString generalUuid = m_env->generalShift.get().uuid;
    const QString noShift = closeGeneralShiftTr("Общая смена еще не открыта");
    if (generalUuid.isEmpty())
        throw TextException(refused, noShift);
    const ShiftLogic logic = m_logic->shiftByUuid(generalUuid);
    Shift general = logic.shift().result();
    if (general.uuid.isEmpty())
        throw TextException(refused, noShift);

    QStringList unconfirmedKkt;
    const bool isFiscal = closeKktShifts(unconfirmedKkt);
    const QStringList failedAcquiring = reconcileAcquiring();

    QList<Shift> shifts;
    const QList<Shift> openPersonal = logic.personalShifts().result();
    for (Shift personal : openPersonal) {
        personal.set_closed_at(m_closeDate);
        shifts.append(personal);
    }

    general.set_closed_at(m_closeDate);
    general.set_updated_at(m_closeDate);
    general.set_is_fiscal(isFiscal);
    const CashBalance cash = CashBalance::read(m_cashBalance, general.uuid, ShiftAmountType::CLOSED);
    general.set_closed_amount(cash.total);
    general.set_closed_comment(m_comment);
    shifts.append(general);

    EntityRepo::insert(shifts).waitForFinished();
    frame.journal(shifts);
    EntityRepo::insert(cash.amounts).waitForFinished();
    frame.journal(cash.amounts);
    frame.changed(ShiftAmount::TABLE_NAME);

    AppEnv *env = m_env;
    const qint64 closeDate = m_closeDate;
    frame.afterCommitOn(&env->shiftModel, [env, shifts] { env->shiftModel.merge(shifts); });
    frame.afterCommit([env, general, closeDate] {
        env->generalShift.set(general);
        Shift personal = env->personalShift.get();
        if (personal.isOpen()) {
            personal.set_closed_at(closeDate);
            personal.set_updated_at(closeDate);
            env->personalShift.set(personal);
        }
    });

    QStringList warnings;
    if (!unconfirmedKkt.isEmpty())
        warnings << closeGeneralShiftTr("Закрытие смены на ККТ %1 не подтверждено")
                        .arg(unconfirmedKkt.join(QStringLiteral(", ")));
    if (!failedAcquiring.isEmpty())
        warnings << closeGeneralShiftTr("Сверка итогов с эквайрингом %1 не выполнена")
                        .arg(failedAcquiring.join(QStringLiteral(", ")));
    if (warnings.isEmpty())
        return {QJSValue(false)};
    return {QJSValue(false), QJSValue(warnings.join(QLatin1Char('\n')))};
}
