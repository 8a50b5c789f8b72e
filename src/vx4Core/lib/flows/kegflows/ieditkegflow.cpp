#include "ieditkegflow.h"

#include "appcore/appenv.h"
#include "flows/boundinsert.h"
#include "logic/keglogic.h"
#include "logic/taplogic.h"
#include "shared/exceptions.h"

#include <QDateTime>
#include <QObject>
#include <QUuid>

IEditKegFlow::IEditKegFlow(AppEnv *env, AppServices services, QJsonObject args, QString name)
    : IFlow(env, std::move(services), std::move(args), std::move(name))
{
}

void IEditKegFlow::checkVolume(double volume)
{
    // Written so that NaN fails too.
    if (!(volume > 0.0))
        throw TextException(QObject::tr("Объем кеги должен быть больше нуля"), QString());
}

void IEditKegFlow::computeExpiry(Keg &keg, qint64 openedAt, qint64 expiredAt, int rottedDays)
{
    keg.set_opened_at(openedAt);

    qint64 expiry = 0;
    if (expiredAt != 0) {
        const QDate day = QDateTime::fromSecsSinceEpoch(expiredAt, Qt::LocalTime).date();
        expiry = QDateTime(day, QTime(23, 59, 59, 999), Qt::LocalTime).toSecsSinceEpoch();
    }
    keg.set_expired_at(expiry);

    keg.set_rotted_at(openedAt != 0 && rottedDays > 0 ? openedAt + qint64(rottedDays) * 86400 : 0);
}

Keg IEditKegFlow::findKeg(const QString &uuid) const
{
    const Keg keg = KegLogic(uuid).keg().result();
    if (keg.uuid.isEmpty())
        throw TextException(QObject::tr("Не удалось найти кегу"), QString());
    return keg;
}

KegAction IEditKegFlow::writeKegAction(const Keg &keg, const QString &type, const QString &tapId,
                                       double quantity, qint64 moment) const
{
    KegAction action;
    action.set_uuid(QUuid::createUuid().toString(QUuid::WithoutBraces));
    action.set_keg_uuid(keg.uuid);
    action.set_type(type);
    action.set_quantity(quantity);
    action.set_receipt_item_uuid(QString());
    action.set_tap_id(tapId);
    action.set_created_by(m_env->currentUser.get().id);
    action.set_created_at(moment);
    action.set_updated_at(moment);
    return action;
}

void IEditKegFlow::saveKeg(FlowFrame &frame, const Keg &keg) const
{
    BoundInsert::insert(frame, keg);
    frame.journal(keg);
}

void IEditKegFlow::saveKegAction(FlowFrame &frame, const KegAction &action) const
{
    BoundInsert::insert(frame, action);
    frame.journal(action);
}

void IEditKegFlow::checkTapFree(const QString &tapId, const QString &kegUuid)
{
    if (tapId.isEmpty())
        return;
    const Keg onTap = TapLogic(tapId).keg().result();
    if (!onTap.uuid.isEmpty() && onTap.uuid != kegUuid)
        throw TextException(QObject::tr("К крану уже подключена кега"), QString());
}
