#pragma once

#include "flows/iflow.h"

#include <QDate>

// Saves a client of the point from the client form: a new client (with the
// discount's welcome bonus, and its birthday bonus near the birthday), or
// the personal data of a stored one. The uniqueness rule must allow it; the
// row and its journal row are written in one transaction.
class CreateClientFlow : public IFlow
{
public:
    CreateClientFlow(AppEnv *env, const AppServices &services, QJsonObject args);

    // An empty list when saved, else [message, description].
    QFuture<QList<QJSValue>> run() override;

    // Whether a birthday of someone born on `born` falls between `before`
    // days before `today` and `after` days after it, both ends included. A
    // 29 February birthday falls on 28 February in other years.
    static bool isInBirthdayWindow(const QDate &born, const QDate &today, int before, int after);

    // The day the birthday bonus is judged on; the current date when unset.
    void setToday(const QDate &today);

private:
    QList<QJSValue> save(FlowFrame &frame) const;

    QDate m_today; // invalid: the current date
};
