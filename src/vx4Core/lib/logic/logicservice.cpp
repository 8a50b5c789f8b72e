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

DiscountLogic LogicService::discount(int id) const
{
    return DiscountLogic(id);
}

DiscountStepLogic LogicService::discountStep(int id) const
{
    return DiscountStepLogic(id);
}

NPlusOneToClientLogic LogicService::nPlusOneToClient(const QString &uuid) const
{
    return NPlusOneToClientLogic(uuid);
}

MenuViewLogic LogicService::menuView() const
{
    return MenuViewLogic();
}

TapMenuViewLogic LogicService::tapMenuView() const
{
    return TapMenuViewLogic();
}

RewardMenuViewLogic LogicService::rewardMenuView() const
{
    return RewardMenuViewLogic();
}

ReceiptItemViewLogic LogicService::receiptItemView() const
{
    return ReceiptItemViewLogic();
}

ReceiptPaymentLogic LogicService::receiptPayment(const QString &uuid) const
{
    return ReceiptPaymentLogic(uuid);
}

ReceiptItemStatusAtlLogic LogicService::receiptItemStatusAt(const QString &uuid) const
{
    return ReceiptItemStatusAtlLogic(uuid);
}

PaymentTypeLogic LogicService::paymentType(int id) const
{
    return PaymentTypeLogic(id);
}

DepartmentLogic LogicService::department(int id) const
{
    return DepartmentLogic(id);
}

TableLogic LogicService::table(const QString &uuid) const
{
    return TableLogic(uuid);
}

RecipeLogic LogicService::recipe(int id) const
{
    return RecipeLogic(id);
}

NomenclatureLogic LogicService::nomenclature(int id) const
{
    return NomenclatureLogic(id);
}

RecipeChangeToLogic LogicService::recipeChangeTo(int id) const
{
    return RecipeChangeToLogic(id);
}

RecipeChangeLogic LogicService::recipeChange(const QString &uuid) const
{
    return RecipeChangeLogic(uuid);
}

TableBookingLogic LogicService::tableBooking(const QString &uuid) const
{
    return TableBookingLogic(uuid);
}

KegActionLogic LogicService::kegAction(const QString &uuid) const
{
    return KegActionLogic(uuid);
}

// --- end of discounts, payments, recipes, tables, bookings and views ---
