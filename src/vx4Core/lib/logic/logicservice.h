#pragma once

#include "appcore/iservice.h"
#include "logic/clientlogic.h"
#include "logic/keglogic.h"
#include "logic/maxlogslogic.h"
#include "logic/menulogic.h"
#include "logic/orderlogic.h"
#include "logic/orderstatuslogic.h"
#include "logic/receiptitemlogic.h"
#include "logic/receiptlogic.h"
#include "logic/shiftlogic.h"
#include "logic/taplogic.h"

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
    OrderLogic order(const QString &uuid) const { return OrderLogic(uuid); }
    ReceiptLogic receipt(const QString &uuid) const { return ReceiptLogic(uuid); }
    ReceiptItemLogic receiptItem(const QString &uuid) const { return ReceiptItemLogic(uuid); }
    // An empty uuid stands for the current general shift (none: an empty key).
    ShiftLogic shift(const QString &uuid) const;
    ShiftLogic shiftByUuid(const QString &uuid) const { return ShiftLogic(uuid); }
    MenuLogic menu(int id) const { return MenuLogic(id); }
    ClientLogic client(const QString &uuid) const { return ClientLogic(uuid); }
    OrderStatusLogic orderStatus(const QString &name) const { return OrderStatusLogic(name); }
    TapLogic tap(QString id) const { return TapLogic(std::move(id)); }
    KegLogic keg(const QString &uuid) const { return KegLogic(uuid); }

    // --- end of orders, receipts, menu, shifts, clients, taps and kegs ---

    // --- discounts, payments, recipes, tables, bookings and views ---

    // --- end of discounts, payments, recipes, tables, bookings and views ---

public Q_SLOTS:
    void run() override {}
    void stop() override {}

private:
    AppEnv *m_env = nullptr;
};
