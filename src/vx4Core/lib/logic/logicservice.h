#pragma once

#include "appcore/iservice.h"
#include "logic/maxlogslogic.h"

class AppEnv;

// Hands out the query classes of the point database: one factory per class,
// each building the class around its key. Query classes are values; the
// service holds nothing but the environment some view queries read.
class LogicService : public IService
{
    Q_OBJECT
public:
    explicit LogicService(AppEnv *env, QObject *parent = nullptr);

    AppEnv *env() const { return m_env; }

    MaxLogsLogic maxLogs() const { return MaxLogsLogic(); }

    // --- orders, receipts, menu, shifts, clients, taps and kegs ---

    // --- end of orders, receipts, menu, shifts, clients, taps and kegs ---

    // --- discounts, payments, recipes, tables, bookings and views ---

    // --- end of discounts, payments, recipes, tables, bookings and views ---

public Q_SLOTS:
    void run() override {}
    void stop() override {}

private:
    AppEnv *m_env = nullptr;
};
