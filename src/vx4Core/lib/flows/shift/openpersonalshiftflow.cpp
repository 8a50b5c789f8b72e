#include "openpersonalshiftflow.h"

#include "appcore/appenv.h"
#include "flows/flowfactory.h"
#include "logic/logicservice.h"
#include "repos/entityrepo.h"
#include "services/businessaccess/businessaccessservice.h"
#include "shared/exceptions.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QUuid>

VX_REGISTER_FLOW("open_personal_shift", OpenPersonalShiftFlow)

namespace {
// The business action of opening a personal shift.
constexpr int kOpenPersonalShiftAction = 3;

QString openPersonalShiftTr(const char *text)
{
    return QCoreApplication::translate("OpenPersonalShiftFlow", text);
}

// "open_date" is read as a 32-bit number of seconds; absent (or not such a
// number) it is now.
qint64 personalOpenDate(const FlowArgs &args)
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    return args.integer(QStringLiteral("open_date"), int(now));
}
}

OpenPersonalShiftFlow::OpenPersonalShiftFlow(AppEnv *env, const AppServices &services,
                                             QJsonObject args)
    : IFlow(env, services, std::move(args), QStringLiteral("open_personal_shift_flow")),
      m_userId(m_args.integer(QStringLiteral("user_id"), env->currentUser.get().id)),
      m_parentUuid(m_args.text(QStringLiteral("parent_uuid"), env->generalShift.get().uuid)),
      m_newUuid(QUuid::createUuid().toString(QUuid::WithoutBraces)),
      m_openDate(personalOpenDate(m_args))
{
}

QFuture<QList<QJSValue>> OpenPersonalShiftFlow::run()
{
    return runInFrame(VX_FLOW_SITE(), "[FLOW][OPENPERSONALSHIFT]",
                      [this](FlowFrame &frame) { return open(frame); });
}

QList<QJSValue> OpenPersonalShiftFlow::open(FlowFrame &frame) const
{
    const AccessResult access = m_businessAccess->check(kOpenPersonalShiftAction, QVariant());
    if (!access.allowed)
        throw TextException(openPersonalShiftTr("Невозможно открыть личную смену!"),
                            access.message);

    const QString given = m_args.uuid(QStringLiteral("uuid"));
    // The row would replace a stored shift, general or personal.
    if (!given.isEmpty() && !m_logic->shift(given).shift().result().uuid.isEmpty())
        throw TextException(openPersonalShiftTr("Невозможно открыть личную смену!"),
                            openPersonalShiftTr("Смена уже существует"));
    Shift shift;
    shift.set_uuid(given.isEmpty() ? m_newUuid : given);
    shift.set_parent_uuid(m_parentUuid);
    // Counted over all the user's personal shifts, whatever their general
    // shift; the query runs even when the caller fixes the number.
    const int next = m_logic->shift(QString()).nextPersonalShiftNumber(m_userId).result();
    shift.set_number(m_args.integer(QStringLiteral("number"), next));
    shift.set_type(Shift::PERSONAL);
    shift.set_user_id(m_userId);
    shift.set_created_by(m_userId);
    shift.set_created_at(m_openDate);
    shift.set_updated_at(m_openDate);
    shift.set_closed_at(0);

    EntityRepo::insert(shift).waitForFinished();
    frame.journal(shift);
    frame.changed(Shift::TABLE_NAME);

    AppEnv *env = m_env;
    frame.afterCommitOn(&env->shiftModel, [env, shift] { env->shiftModel.merge({shift}); });
    frame.afterCommit([env, shift] { env->personalShift.set(shift); });
    return {QJSValue(false)};
}
