#include "deletekegflow.h"

#include "constants/goodsconstants.h"
#include "flows/flowfactory.h"

#include <QDateTime>

VX_REGISTER_FLOW("delete_keg_flow", DeleteKegFlow)

DeleteKegFlow::DeleteKegFlow(AppEnv *env, AppServices services, QJsonObject args)
    : IEditKegFlow(env, std::move(services), std::move(args), QStringLiteral("delete_keg_flow")),
      m_kegUuid(m_args.text(QStringLiteral("keg_uuid")))
{
}

QFuture<QList<QJSValue>> DeleteKegFlow::run()
{
    return runInFrame(VX_FLOW_SITE(), "[FLOW][DELETEKEG]", [this](FlowFrame &frame) {
        Keg keg = findKeg(m_kegUuid);
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        if (!keg.tap_id.isEmpty()) {
            const KegAction action = writeKegAction(keg, KegActionType::DETACH, keg.tap_id, 0, now);
            keg.set_tap_id(QString());
            saveKegAction(frame, action);
        }
        keg.set_deleted_at(now);
        keg.set_updated_at(now);
        saveKeg(frame, keg);

        frame.changed({Keg::TABLE_NAME, KegAction::TABLE_NAME});
        return QList<QJSValue>();
    });
}
