#include "logic/logicservice.h"

LogicService::LogicService(AppEnv *env, QObject *parent)
    : IService(parent), m_env(env)
{
}

// --- orders, receipts, menu, shifts, clients, taps and kegs ---

// --- end of orders, receipts, menu, shifts, clients, taps and kegs ---

// --- discounts, payments, recipes, tables, bookings and views ---

// --- end of discounts, payments, recipes, tables, bookings and views ---
