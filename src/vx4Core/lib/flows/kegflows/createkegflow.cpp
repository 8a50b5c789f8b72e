#include "createkegflow.h"

#include "appcore/appenv.h"
#include "constants/goodsconstants.h"
#include "flows/flowfactory.h"
#include "logic/menulogic.h"
#include "logic/taplogic.h"
#include "shared/exceptions.h"

#include <QDateTime>
#include <QObject>
#include <QUuid>

VX_REGISTER_FLOW("create_keg_flow", CreateKegFlow)

CreateKegFlow::CreateKegFlow(AppEnv *env, AppServices services, QJsonObject args)
    : IEditKegFlow(env, std::move(services), std::move(args), QStringLiteral("create_keg_flow")),
      m_menuId(m_args.integer(QStringLiteral("menu_id"))),
      m_quantity(m_args.number(QStringLiteral("quantity"))),
      m_tapId(m_args.text(QStringLiteral("tap_id"))),
      m_producedAt(m_args.integer64(QStringLiteral("produced_at"))),
      m_expiredAt(m_args.integer64(QStringLiteral("expired_at"))),
      m_rottedDays(m_args.integer(QStringLiteral("rotted_days"))),
      m_markcode(m_args.text(QStringLiteral("markcode"))),
      m_rrStatus(m_args.text(QStringLiteral("rr_status"))),
      m_rrDescription(m_args.text(QStringLiteral("rr_description")))
{
}

QFuture<QList<QJSValue>> CreateKegFlow::run()
{
    return runInFrame(VX_FLOW_SITE(), "[FLOW][CREATEKEG]", [this](FlowFrame &frame) {
        checkVolume(m_quantity);

        if (!m_tapId.isEmpty()) {
            if (!TapLogic(m_tapId).tap().result().isValid())
                throw TextException(QObject::tr("Кран не найден"), QString());
            checkTapFree(m_tapId, QString());
        }

        const Nomenclature nomenclature = MenuLogic(m_menuId).nomenclature().result();
        if (!nomenclature.isValid())
            throw TextException(QObject::tr("Номенклатура не найден"), QString());
        if (!nomenclature.isKeg())
            throw TextException(QObject::tr("Номенклатура не является кегой"), QString());

        const qint64 now = QDateTime::currentSecsSinceEpoch();
        Keg keg;
        keg.set_uuid(QUuid::createUuid().toString(QUuid::WithoutBraces));
        keg.set_menu_id(m_menuId);
        keg.set_nomenclature_id(nomenclature.id);
        keg.set_markcode(m_markcode);
        keg.set_rr_status(m_rrStatus);
        keg.set_rr_description(m_rrDescription);
        keg.set_quantity(m_quantity);
        keg.set_used_quantity(0);
        keg.set_tap_id(m_tapId);
        keg.set_produced_at(m_producedAt);
        computeExpiry(keg, m_tapId.isEmpty() ? 0 : now, m_expiredAt, m_rottedDays);
        keg.set_created_by(m_env->currentUser.get().id);
        keg.set_created_at(now);
        keg.set_updated_at(now);
        saveKeg(frame, keg);

        if (!m_tapId.isEmpty())
            saveKegAction(frame, writeKegAction(keg, KegActionType::ATTACH, m_tapId, 0, now));

        frame.changed({Keg::TABLE_NAME, KegAction::TABLE_NAME});
        return QList<QJSValue>();
    });
}
