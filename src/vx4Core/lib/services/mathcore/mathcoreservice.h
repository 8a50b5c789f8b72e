#pragma once

#include "appcore/iservice.h"
#include "entities/nplusonetoclient.h"
#include "entities/order.h"
#include "entities/receipt.h"
#include "entities/receiptitem.h"
#include "entities/receiptitemrecipechange.h"
#include "models/discountreceiptitemviewmodel.h"
#include "models/discountreceiptviewmodel.h"

#include <QList>
#include <QMap>
#include <QMultiMap>
#include <QPair>
#include <QString>

class AppEnv;
class Discount;
class DiscountStep;
class LogicService;
class Menu;
class QJsonArray;

// Money is in kopecks, quantities are doubles, a discount's percent is in
// hundredths of a percent (1500 is 15 %), a menu row's caps in whole percent.

// One order as the flows hand it over and take it back: the order, its
// receipts, their items and the items' recipe changes.
struct OrderSnapshot
{
    Order order;
    QList<Receipt> receipts;
    QList<ReceiptItem> items;
    QList<ReceiptItemRecipeChange> recipeChanges;
    // The receipt discount that the order's paid receipts hold while they are
    // left out of `receipts`. A sum is the order's discount in all, given
    // once: what was paid took its part of it already.
    int paidDiscount = 0;
};

// A snapshot with the discount to spread over it.
struct OrderSnapshotEx : OrderSnapshot
{
    QString calcType;     // "percent", else a sum
    int percent = 0;      // hundredths of a percent, for "percent"
    int sum = 0;          // for a sum
    int level = 0;        // 1: receipt level (discount_receipt), else item level
    QString discountType; // the discount row's type; "n_plus_one" keeps a reward at 100
};

// Whether a recipe change replaces (its price follows the item's quantity)
// and whether it may not go below zero steps.
struct RecipeChangeKind
{
    bool isChange = false;
    bool isSubFree = false;
};

struct RecipeChangePrice
{
    int price = 0;
    int total = 0;
    bool rejected = false;

    // Gives `row` this price and total and no part of any discount: a row
    // priced afresh starts whole, as a new row does, and the recompute that
    // follows spreads its item's discounts over it again. Parts kept from the
    // old price would count as price on every later recompute.
    void applyTo(ReceiptItemRecipeChange &row) const;
};

// The unit prices of a receipt item before its recipe changes.
struct RecipeStepPrice
{
    int menuPrice = 0;
    int recipePrice = 0;
    double quantity = 0.0;

    static RecipeStepPrice fromReceiptItem(const ReceiptItem &item);
    // The item's unit price and total with `changesTotal`, the sum of its
    // recipe changes' totals, added.
    QPair<int, int> addQuantity(int changesTotal) const;
    // The price of one recipe change: `factor` (the item's quantity) scales
    // the base price of a replacing change.
    static RecipeChangePrice scaled(RecipeChangeKind kind, int basePrice, double quantity,
                                    double factor);
};

// One N+1 promotion's count over a list of items.
struct NPlusOneCount
{
    double bought = 0.0;  // countable items
    double rewards = 0.0; // items that carry the promotion as their discount
};

// `percent` (whole percent) of `amount`, rounded up when the first decimal
// digit is 5 or more; a negative result always rounds down.
int percentRoundHalfUp(double percent, int amount);
// The smallest whole number not below x, held within the int range (0 for NaN).
int qCeil(double x);

// The money arithmetic of the core: discounts spread over an order, N+1
// promotions, client discounts and bonuses. Keeps no state between calls and
// writes nothing: the flows store what it returns. Its operations run on the
// flows' pool threads and wait there for the queries they issue; they read
// the environment's list models only through their locked lookups.
class MathCoreService : public IService
{
    Q_OBJECT
    Q_PROPERTY(DiscountReceiptItemViewModel *discountReceiptItemViewModel READ
                   discountReceiptItemViewModel CONSTANT)
    Q_PROPERTY(DiscountReceiptViewModel *discountReceiptViewModel READ discountReceiptViewModel
                   CONSTANT)
public:
    MathCoreService(AppEnv *env, LogicService *logic, QObject *parent = nullptr);
    ~MathCoreService() override;

    DiscountReceiptItemViewModel *discountReceiptItemViewModel() { return &m_itemDiscounts; }
    DiscountReceiptViewModel *discountReceiptViewModel() { return &m_receiptDiscounts; }

    // The snapshot with the discount spread over its live items; at receipt
    // level also summed into the receipts and the order. A paid receipt of
    // the snapshot and its items come back as given: they take no part in
    // the spread. A sum at receipt level is the order's discount in all: what
    // the paid receipts hold (those of the snapshot and `paidDiscount`) comes
    // off it first, and only the rest, never below 0, is spread; what of it
    // the items cannot take is added to the base sum of one open receipt, so
    // the receipts' base sums still name the whole rest. An item's base
    // counts as at least 0 and its share stays between 0 and that base, so
    // no discount is larger than what the item costs. Items without a price
    // get none of an item discount; at receipt level items that add up to 0
    // and the open receipts hold none of the discount, which the receipts
    // still record (the percent, or the rest of the sum).
    OrderSnapshot calculate(const OrderSnapshotEx &snapshot) const;
    // The base prices of a new receipt item; `withoutRecipePrice` leaves the
    // recipe's price out (an N+1 reward).
    RecipeStepPrice updateRecipeChangeItem(const Menu &menu, const QString &nomenclatureType,
                                           int recipeId, double quantity, int freePrice,
                                           bool withoutRecipePrice) const;
    RecipeChangeKind isRecipeChangeOfType(int recipeChangeToId) const;

    // --- N+1 promotions and client discounts ---
    static QMap<int, NPlusOneCount> countNPlusOne(const QList<ReceiptItem> &items,
                                                  const QMap<int, Discount> &promos,
                                                  const QMultiMap<QString, int> &promoMenus);
    // Whether the selected order (with its client's saved progress) has
    // earned one more reward of the promotion.
    bool isNPlusOneReached(int discountId) const;
    // The client's progress rows changed by the items' counts, added (+1) or
    // taken back (-1); the caller stores them.
    QList<NPlusOneToClient> updateNPlusOneToClient(const QString &clientUuid,
                                                   const QList<ReceiptItem> &items,
                                                   int sign) const;
    // Whether a new item of the position is an N+1 reward by its place in
    // the receipt (every (e + 1)-th, e the first of `nPlusOneQtys`).
    bool countItemsForDiscount(const QString &receiptUuid, int menuId, int recipeId, bool enabled,
                               const QJsonArray &nPlusOneQtys) const;
    // The client's personal percentage (hundredths), 0 for none.
    int clientDiscountForOrder(const QString &clientUuid) const;
    // The client's stored progress rows of the promotions the items touch.
    QList<NPlusOneToClient> nPlusOneToClientForItems(const QString &clientUuid,
                                                     const QList<ReceiptItem> &items) const;
    bool countItemsForDiscountInOrder(const Order &order, const Menu &menu, int recipeId,
                                      bool enabled, const QJsonArray &nPlusOneQtys) const;

    // --- bonuses ---
    int maxExpenseBonus(const QList<ReceiptItem> &items, const Discount &discount) const;
    QList<ReceiptItem> applyExpenseBonus(const QList<ReceiptItem> &items, int amount,
                                         bool add) const;
    int replenishmentBonusAmount(const Discount &discount, const DiscountStep &step,
                                 const QList<ReceiptItem> &items) const;
    QList<ReceiptItem> applyReplenishmentBonus(const QList<ReceiptItem> &items,
                                               const Discount &discount, const DiscountStep &step,
                                               bool add) const;

public Q_SLOTS:
    void run() override {}
    void stop() override {}

private:
    // The menu row of the id, or a default Menu (empty uuid) when none.
    Menu menuRow(int id) const;

    AppEnv *env;          // not owned
    LogicService *logic;  // not owned
    DiscountReceiptItemViewModel m_itemDiscounts;
    DiscountReceiptViewModel m_receiptDiscounts;
};
