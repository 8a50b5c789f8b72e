#include "editkegflow.h"

#include "appcore/appenv.h"
#include "flows/flowfactory.h"
#include "logic/menulogic.h"

#include <QDateTime>

VX_REGISTER_FLOW("edit_keg_flow", EditKegFlow)

EditKegFlow::EditKegFlow(AppEnv *env, AppServices services, QJsonObject args)
    : IEditKegFlow(env, std::move(services), std::move(args), QStringLiteral("edit_keg_flow")),
      m_kegUuid(m_args.text(QStringLiteral("keg_uuid"))),
      m_menuId(m_args.integer(QStringLiteral("menu_id"))),
      m_quantity(m_args.number(QStringLiteral("quantity"))),
      m_tapId(m_args.text(QStringLiteral("tap_id"))),
      m_producedAt(m_args.integer64(QStringLiteral("produced_at"))),
      m_openedAt(m_args.integer64(QStringLiteral("opened_at"))),
      m_expiredAt(m_args.integer64(QStringLiteral("expired_at"))),
      m_rottedDays(m_args.integer(QStringLiteral("rotted_days"))),
      m_hasMarkcode(m_args.contains(QStringLiteral("markcode"))),
      m_markcode(m_args.text(QStringLiteral("markcode"))),
      m_rrStatus(m_args.text(QStringLiteral("rr_status"))),
      m_rrDescription(m_args.text(QStringLiteral("rr_description")))
{
}

QFuture<QList<QJSValue>> EditKegFlow::run()
{
    return runInFrame(VX_FLOW_SITE(), "[FLOW][EDITKEG]", [this](FlowFrame &frame) {
        checkVolume(m_quantity);
        Keg keg = findKeg(m_kegUuid);
        // Two live kegs on one tap would make its pours ambiguous.
        checkTapFree(m_tapId, keg.uuid);

        const qint64 now = QDateTime::currentSecsSinceEpoch();
        const Menu menu = MenuLogic(m_menuId).menu().result();

        keg.set_menu_id(m_menuId);
        keg.set_nomenclature_id(menu.nomenclature_id);
        if (m_hasMarkcode) {
            keg.set_markcode(m_markcode);
            keg.set_rr_status(m_rrStatus);
            keg.set_rr_description(m_rrDescription);
        }
        keg.set_quantity(m_quantity);
        keg.set_tap_id(m_tapId);
        keg.set_produced_at(m_producedAt);
        computeExpiry(keg, m_openedAt, m_expiredAt, m_rottedDays);
        keg.set_created_by(m_env->currentUser.get().id);
        keg.set_updated_at(now);
        saveKeg(frame, keg);

        frame.changed(Keg::TABLE_NAME);
        return QList<QJSValue>();
    });
}
