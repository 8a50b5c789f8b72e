#pragma once

#include "flows/iflow.h"

// Signs a user in on this terminal by PIN: makes the user with exactly that
// PIN current, restores the point's general shift when none is held, and
// makes the user's latest personal shift under it current.
class AuthPinCodeFlow : public IFlow
{
public:
    AuthPinCodeFlow(AppEnv *env, const AppServices &services, QJsonObject args);

    // [false] signed in; [true] no user has that PIN; [message, description]
    // when a shift could not be read (then nothing changed).
    QFuture<QList<QJSValue>> run() override;

private:
    QString m_code; // the PIN; never logged
};
