#include "detachkegflow.h"

#include "constants/goodsconstants.h"
#include "flows/flowfactory.h"

#include <QDateTime>

VX_REGISTER_FLOW("detach_keg_flow", DetachKegFlow)

DetachKegFlow::DetachKegFlow(AppEnv *env, AppServices services, QJsonObject args)
    : IEditKegFlow(env, std::move(services), std::move(args), QStringLiteral("detach_keg_tap_flow")),
      m_kegUuid(m_args.text(QStringLiteral("keg_uuid")))
{
}

QFuture<QList<QJSValue>> DetachKegFlow::run()
{
    return runInFrame(VX_FLOW_SITE(), "[FLOW][DETACHKEG]", [this](FlowFrame &frame) {
        Keg keg = findKeg(m_kegUuid);
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        const KegAction action = writeKegAction(keg, KegActionType::DETACH, keg.tap_id, 0, now);
        keg.set_tap_id(QString());
        keg.set_updated_at(now);
        saveKeg(frame, keg);
        saveKegAction(frame, action);

        frame.changed({Keg::TABLE_NAME, KegAction::TABLE_NAME});
        return QList<QJSValue>();
    });
}
