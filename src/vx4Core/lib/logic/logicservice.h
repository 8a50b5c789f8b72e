#pragma once

#include "appcore/iservice.h"
#include "logic/clientlogic.h"
#include "logic/departmentlogic.h"
#include "logic/discountlogic.h"
#include "logic/discountsteplogic.h"
#include "logic/kegactionlogic.h"
#include "logic/keglogic.h"
#include "logic/maxlogslogic.h"
#include "logic/menulogic.h"
#include "logic/menuviewlogic.h"
#include "logic/nomenclaturelogic.h"
#include "logic/nplusonetoclientlogic.h"
#include "logic/orderlogic.h"
#include "logic/orderstatuslogic.h"
#include "logic/paymenttypelogic.h"
#include "logic/receiptitemlogic.h"
#include "logic/receiptitemstatusatllogic.h"
#include "logic/receiptitemviewlogic.h"
#include "logic/receiptlogic.h"
#include "logic/receiptpaymentlogic.h"
#include "logic/recipechangelogic.h"
#include "logic/recipechangetologic.h"
#include "logic/recipelogic.h"
#include "logic/rewardmenuviewlogic.h"
#include "logic/shiftlogic.h"
#include "logic/tablebookinglogic.h"
#include "logic/tablelogic.h"
#include "logic/taplogic.h"
#include "logic/tapmenuviewlogic.h"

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

    DiscountLogic discount(int id) const;
    DiscountStepLogic discountStep(int id) const;
    NPlusOneToClientLogic nPlusOneToClient(const QString &uuid) const;
    MenuViewLogic menuView() const;
    TapMenuViewLogic tapMenuView() const;
    RewardMenuViewLogic rewardMenuView() const;
    ReceiptItemViewLogic receiptItemView() const;
    ReceiptPaymentLogic receiptPayment(const QString &uuid) const;
    // The object refers to `uuid`: call itemStatusAt() in the same expression.
    ReceiptItemStatusAtlLogic receiptItemStatusAt(const QString &uuid) const;
    PaymentTypeLogic paymentType(int id) const;
    DepartmentLogic department(int id) const;
    TableLogic table(const QString &uuid) const;
    RecipeLogic recipe(int id) const;
    NomenclatureLogic nomenclature(int id) const;
    RecipeChangeToLogic recipeChangeTo(int id) const;
    RecipeChangeLogic recipeChange(const QString &uuid) const;
    TableBookingLogic tableBooking(const QString &uuid) const;
    KegActionLogic kegAction(const QString &uuid) const;

    // --- end of discounts, payments, recipes, tables, bookings and views ---

public Q_SLOTS:
    void run() override {}
    void stop() override {}

private:
    AppEnv *m_env = nullptr;
};
