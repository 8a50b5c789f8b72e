#pragma once

#include "flows/iflow.h"
#include "flows/usershifts.h"

// Sets up the terminal's current user from a PIN entered now, or else from
// the user of the waiter configuration, and restores the shifts for that
// user. A user found by PIN is remembered in the stored waiter configuration.
class InitUserFlow : public IFlow
{
public:
    InitUserFlow(AppEnv *env, const AppServices &services, QJsonObject args);

    // [false] set up; [true] no user has that PIN; [message, description]
    // when the configuration or a shift could not be read or written.
    QFuture<QList<QJSValue>> run() override;

private:
    // A user signed in by PIN, with the shifts, waiting to be remembered.
    struct SignIn
    {
        User user;
        UserShifts shifts;
        bool remember = false;
    };

    // Finds the user and the shifts, reading only. The remembered user is
    // set up at once; a user found by PIN is left in `signIn` to remember.
    QList<QJSValue> find(FlowFrame &frame, SignIn &signIn) const;
    // Writes the stored waiter configuration again with `userId` as its user.
    void rememberUser(int userId) const;

    QString m_code; // the PIN; never logged
};
