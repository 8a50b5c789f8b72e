#pragma once

#include "entities/shift.h"
#include "entities/user.h"

class AppEnv;
class FlowFrame;

// The shifts a user who signs in on this terminal works under: the general
// shift held by the environment or, when it holds none, the point's latest
// one, open or closed; and the user's latest personal shift under it.
struct UserShifts
{
    Shift loadedGeneral; // valid only when none was held and one is stored
    Shift personal;      // empty when the user has none under that shift

    // Reads them on the calling thread's connection; a failed query throws
    // its DBException.
    static UserShifts find(const AppEnv *env, int userId);

    // After the frame's commit: `user` becomes the current user, then the
    // general shift (when one was loaded) and the personal shift current.
    void applyAfterCommit(FlowFrame &frame, AppEnv *env, const User &user) const;
};
