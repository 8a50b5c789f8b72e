#include "attachkegflow.h"

#include "constants/goodsconstants.h"
#include "flows/flowfactory.h"
#include "logic/taplogic.h"
#include "shared/exceptions.h"

#include <QDateTime>
#include <QObject>

VX_REGISTER_FLOW("attach_keg_flow", AttachKegFlow)

AttachKegFlow::AttachKegFlow(AppEnv *env, AppServices services, QJsonObject args)
    : IEditKegFlow(env, std::move(services), std::move(args), QStringLiteral("attach_keg_tap_flow")),
      m_kegUuid(m_args.text(QStringLiteral("keg_uuid"))),
      m_tapId(m_args.text(QStringLiteral("tap_id"))),
      m_rottedDays(m_args.integer(QStringLiteral("rotted_days")))
{
}

QFuture<QList<QJSValue>> AttachKegFlow::run()
{
    return runInFrame(VX_FLOW_SITE(), "[FLOW][ATTACHKEG]", [this](FlowFrame &frame) {
        if (m_rottedDays < 1)
            throw TextException(QObject::tr("Некоректный срок годности после открытия"), QString());

        const Tap tap = TapLogic(m_tapId).tap().result();
        if (!tap.isValid())
            throw TextException(QObject::tr("Неудалось найти кран"), QString());

        Keg keg = findKeg(m_kegUuid);
        if (!keg.tap_id.isEmpty())
            throw TextException(QObject::tr("Кег уже присоединина к крану %1").arg(tap.name),
                                QString());
        // Two live kegs on one tap would make its pours ambiguous.
        checkTapFree(tap.id, keg.uuid);

        const qint64 now = QDateTime::currentSecsSinceEpoch();
        keg.set_tap_id(tap.id);
        keg.set_updated_at(now);
        // A keg opened before keeps its dates.
        if (keg.opened_at == 0)
            computeExpiry(keg, now, keg.expired_at, m_rottedDays);
        saveKeg(frame, keg);
        saveKegAction(frame, writeKegAction(keg, KegActionType::ATTACH, m_tapId, 0, now));

        frame.changed({Keg::TABLE_NAME, KegAction::TABLE_NAME});
        return QList<QJSValue>();
    });
}
