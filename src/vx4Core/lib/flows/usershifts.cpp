#include "usershifts.h"

#include "appcore/appenv.h"
#include "flows/flowframe.h"
#include "logic/shiftlogic.h"

UserShifts UserShifts::find(const AppEnv *env, int userId)
{
    UserShifts shifts;
    QString generalUuid = env->generalShift.get().uuid;
    if (generalUuid.isEmpty()) {
        // A held general shift stays current even when it is closed.
        shifts.loadedGeneral = ShiftLogic(QString()).lastGeneral().result();
        generalUuid = shifts.loadedGeneral.uuid;
    }
    shifts.personal = ShiftLogic(generalUuid).personalByUserId(userId).result();
    return shifts;
}

void UserShifts::applyAfterCommit(FlowFrame &frame, AppEnv *env, const User &user) const
{
    frame.afterCommit([env, user, shifts = *this] {
        env->currentUser.set(user);
        if (!shifts.loadedGeneral.uuid.isEmpty())
            env->generalShift.set(shifts.loadedGeneral);
        env->personalShift.set(shifts.personal.uuid.isEmpty() ? Shift() : shifts.personal);
    });
}
