#pragma once

#include "entities/keg.h"
#include "entities/kegaction.h"
#include "flows/iflow.h"

// Base of the keg flows: the lookup of a keg, the volume check, the date
// rules, the building of a keg action and the saving of both. Every keg flow
// runs its body in the shared run frame (one transaction on the worker's
// connection, journal rows inside it, the keg tables announced after the
// commit).
class IEditKegFlow : public IFlow
{
public:
    IEditKegFlow(AppEnv *env, AppServices services, QJsonObject args, QString name);

    // Passes a volume greater than 0; 0, a negative volume and NaN are refused.
    static void checkVolume(double volume);

    // Sets the keg's opened_at to `openedAt`; expired_at to the last second
    // of `expiredAt`'s local day (0 stays 0); rotted_at to `openedAt` plus
    // `rottedDays` periods of 86400 s, or 0 when either is not positive.
    static void computeExpiry(Keg &keg, qint64 openedAt, qint64 expiredAt, int rottedDays);

protected:
    // The keg of that uuid, deleted or not; an unknown uuid is refused.
    Keg findKeg(const QString &uuid) const;

    // A new action row of the keg by the current user at `moment`; stores
    // nothing.
    KegAction writeKegAction(const Keg &keg, const QString &type, const QString &tapId,
                             double quantity, qint64 moment) const;

    // Stores the record and its journal row on the frame's transaction.
    void saveKeg(FlowFrame &frame, const Keg &keg) const;
    void saveKegAction(FlowFrame &frame, const KegAction &action) const;

    // Refuses a tap that holds a live keg other than `kegUuid`.
    static void checkTapFree(const QString &tapId, const QString &kegUuid);
};
