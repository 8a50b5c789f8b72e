#include "logic/logicservice.h"

#include "appcore/appenv.h"

LogicService::LogicService(AppEnv *env, QObject *parent)
    : IService(parent), m_env(env)
{
}

// --- orders, receipts, menu, shifts, clients, taps and kegs ---

ShiftLogic LogicService::shift(const QString &uuid) const
{
    if (!uuid.isEmpty() || !m_env)
        return ShiftLogic(uuid);
    return ShiftLogic(m_env->generalShift.get().uuid);
}

// --- end of orders, receipts, menu, shifts, clients, taps and kegs ---

// --- discounts, payments, recipes, tables, bookings and views ---

// --- end of discounts, payments, recipes, tables, bookings and views ---
