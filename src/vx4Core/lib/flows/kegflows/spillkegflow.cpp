#include "spillkegflow.h"

#include "constants/goodsconstants.h"
#include "flows/flowfactory.h"
#include "shared/exceptions.h"

#include <QDateTime>
#include <QObject>
#include <cmath>

VX_REGISTER_FLOW("spill_keg_flow", SpillKegFlow)

SpillKegFlow::SpillKegFlow(AppEnv *env, AppServices services, QJsonObject args)
    : IEditKegFlow(env, std::move(services), std::move(args), QStringLiteral("spill_keg_flow")),
      m_kegUuid(m_args.text(QStringLiteral("keg_uuid"))),
      m_quantity(m_args.number(QStringLiteral("quantity")))
{
}

QFuture<QList<QJSValue>> SpillKegFlow::run()
{
    return runInFrame(VX_FLOW_SITE(), "[FLOW][SPILLKEG]", [this](FlowFrame &frame) {
        // A negative spill would pour beer back into the keg.
        if (!std::isfinite(m_quantity) || m_quantity < 0)
            throw TextException(QObject::tr("Количество не может быть отрицательным"), QString());

        Keg keg = findKeg(m_kegUuid);
        if (keg.used_quantity + m_quantity > keg.quantity)
            throw TextException(QObject::tr("Нельзя списать больше, чем осталось"), QString());

        const qint64 now = QDateTime::currentSecsSinceEpoch();
        const KegAction action =
            writeKegAction(keg, KegActionType::SPILL, QString(), m_quantity, now);
        keg.set_used_quantity(keg.used_quantity + m_quantity);
        keg.set_updated_at(now);
        saveKeg(frame, keg);
        saveKegAction(frame, action);

        frame.changed({Keg::TABLE_NAME, KegAction::TABLE_NAME});
        return QList<QJSValue>();
    });
}
