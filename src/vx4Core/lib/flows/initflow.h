#pragma once

#include "flows/iflow.h"
#include "flows/usershifts.h"

// Sets up the terminal's current user from a PIN entered now, or else from
// the user of the waiter configuration, and restores the shifts for that
// user. The sign-in itself only reads, so another connection's write never
// holds it up; a user found by PIN who is not the remembered one yet is then
// remembered in the stored waiter configuration, a write that waits for a
// busy database in the background instead of failing the sign-in.
class InitUserFlow : public IFlow
{
public:
    InitUserFlow(AppEnv *env, const AppServices &services, QJsonObject args);

    // [false] set up; [true] no user has that PIN; [message, description]
    // when the configuration or a shift could not be read or written.
    QFuture<QList<QJSValue>> run() override;

private:
    // A user found by PIN who still has to be remembered.
    struct Remember
    {
        int userId = 0;   // 0: nothing to write
        quint64 turn = 0; // this sign-in's place among all PIN sign-ins
    };

    // Finds the user and the shifts, reading only, and sets them up after
    // the read.
    QList<QJSValue> find(FlowFrame &frame, Remember &remember) const;
    // Writes the user into the stored waiter configuration after the flow,
    // on the pool, trying again while the database is busy; skipped when a
    // later PIN sign-in came meanwhile.
    void rememberLater(const Remember &remember, const FlowSite &site) const;

    QString m_code; // the PIN; never logged
};
