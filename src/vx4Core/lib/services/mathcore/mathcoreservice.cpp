#include "mathcoreservice.h"

#include "appcore/appenv.h"
#include "constants/goodsconstants.h"
#include "entities/discount.h"
#include "entities/discountstep.h"
#include "entities/menu.h"
#include "entities/recipe.h"
#include "logic/logicservice.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QSet>
#include <QUuid>
#include <algorithm>
#include <climits>
#include <cmath>

namespace {
// Quantities this close to 0 count as none.
constexpr double MATHCORE_EPSILON = 1e-12;

// A double as int: toward zero, held within the int range, 0 for NaN. No
// non-finite or out-of-range value reaches a plain conversion.
int mathCoreToInt(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= double(INT_MAX))
        return INT_MAX;
    if (value <= double(INT_MIN))
        return INT_MIN;
    return int(value);
}

int mathCoreClamp(qint64 value)
{
    return int(std::clamp<qint64>(value, INT_MIN, INT_MAX));
}

// A total divided by a quantity; a quantity of 0 leaves the total whole,
// the rule the flows use for prices.
double mathCorePerUnit(double total, double quantity)
{
    return quantity == 0.0 ? total : total / quantity;
}

bool mathCoreIsDeleted(const ReceiptItem &item)
{
    return item.deleted_at != 0;
}
}

int percentRoundHalfUp(double percent, int amount)
{
    const double value = percent / 100.0 * amount;
    if (!std::isfinite(value))
        return mathCoreToInt(value);
    const double whole = std::trunc(value);
    const double firstDigit = std::trunc((value - whole) * 10.0);
    return mathCoreToInt(firstDigit < 5.0 ? std::floor(value) : std::ceil(value));
}

int qCeil(double x)
{
    return mathCoreToInt(std::ceil(x));
}

RecipeStepPrice RecipeStepPrice::fromReceiptItem(const ReceiptItem &item)
{
    return {item.menu_price, item.recipe_price, item.quantity};
}

QPair<int, int> RecipeStepPrice::addQuantity(int changesTotal) const
{
    const qint64 unit = qint64(menuPrice) + recipePrice;
    const int price = quantity == 0.0
        ? mathCoreClamp(unit)
        : mathCoreClamp(unit + mathCoreToInt(changesTotal / quantity));
    const int total = mathCoreClamp(qint64(changesTotal) + qCeil(double(unit) * quantity));
    return {price, total};
}

RecipeChangePrice RecipeStepPrice::scaled(RecipeChangeKind kind, int basePrice, double quantity,
                                          double factor)
{
    if (kind.isSubFree && quantity < 0)
        return {0, 0, true};
    const int price = kind.isChange ? mathCoreToInt(basePrice * factor) : basePrice;
    return {price, mathCoreToInt(price * quantity), false};
}

void RecipeChangePrice::applyTo(ReceiptItemRecipeChange &row) const
{
    row.set_price(price);
    row.set_total(total);
    row.set_discount_amount(0);
    row.set_discount_receipt_amount(0);
}

MathCoreService::MathCoreService(AppEnv *env, LogicService *logic, QObject *parent)
    : IService(parent), env(env), logic(logic)
{
    if (env) {
        m_itemDiscounts.setSourceModel(&env->discountModel);
        m_receiptDiscounts.setSourceModel(&env->discountModel);
    }
}

MathCoreService::~MathCoreService() = default;

Menu MathCoreService::menuRow(int id) const
{
    return env ? env->menuModel.getById(id) : Menu();
}

OrderSnapshot MathCoreService::calculate(const OrderSnapshotEx &in) const
{
    OrderSnapshot out{in.order, in.receipts, in.items, in.recipeChanges, in.paidDiscount};
    const bool isPercent = in.calcType == DiscountCalcType::PERCENT;
    const bool receiptLevel = in.level == 1;
    const double percent = in.percent / 100.0;
    const int count = int(out.items.size());

    // What was paid keeps its price: the items of a paid receipt take no
    // share of the discount, not even of its remainder, and the receipt
    // keeps its sums.
    QSet<QString> paidReceipts;
    qint64 paidTaken = in.paidDiscount;
    for (const Receipt &receipt : std::as_const(out.receipts)) {
        if (!receipt.is_paid)
            continue;
        paidReceipts.insert(receipt.uuid);
        if (receipt.order_uuid == out.order.uuid && receipt.deleted_at == 0)
            paidTaken += receipt.discount_amount;
    }
    // A sum over the receipts is given once: the open receipts share what the
    // paid ones left of it.
    int sum = in.sum;
    if (receiptLevel && !isPercent && paidTaken > 0)
        sum = mathCoreClamp(std::max<qint64>(qint64(in.sum) - paidTaken, 0));
    const auto takesPart = [&paidReceipts](const ReceiptItem &item) {
        return !mathCoreIsDeleted(item) && !paidReceipts.contains(item.receipt_uuid);
    };

    // The recipe changes of each item, grouped once so the pass stays linear.
    QHash<QString, QList<int>> changesOf;
    for (int c = 0; c < out.recipeChanges.size(); ++c)
        changesOf[out.recipeChanges.at(c).receipt_item_uuid].append(c);

    // Base amounts: what each live item costs before this discount.
    QList<int> base(count, 0);
    QList<int> changesBase(count, 0); // h(i): the undiscounted recipe changes
    double total = 0.0;
    int liveCount = 0;
    for (int i = 0; i < count; ++i) {
        const ReceiptItem &item = out.items.at(i);
        if (!takesPart(item))
            continue;
        ++liveCount;
        qint64 h = 0;
        if (item.is_recipe_change) {
            for (const int c : changesOf.value(item.uuid)) {
                const ReceiptItemRecipeChange &change = out.recipeChanges.at(c);
                if (change.deleted_at == 0)
                    h += qint64(change.total) + change.discount_amount
                        + change.discount_receipt_amount;
            }
        }
        qint64 g = mathCoreToInt((double(item.recipe_price) + item.menu_price) * item.quantity);
        if (receiptLevel)
            g -= item.discount_amount;
        changesBase[i] = mathCoreClamp(h);
        // An item discount above a lowered price, or modifiers taken out,
        // leave the item nothing to discount, never less: a negative base
        // would draw more of a sum onto the other items.
        base[i] = mathCoreClamp(std::max<qint64>(g + h, 0));
        total += base[i];
    }
    // Without a live item there is nothing to change. With nothing to spread
    // over, every item still gets its discount again (none of it, its price
    // being 0), so a discount above a price that fell to 0 goes; a receipt
    // discount stays recorded on the receipts for the next spread.
    if (liveCount == 0 && !receiptLevel)
        return out;
    const bool noBase = total <= 0.0;

    // Shares and what they should add up to.
    QList<int> share(count, 0);
    qint64 spread = 0;
    for (int i = 0; i < count; ++i) {
        if (noBase || !takesPart(out.items.at(i)))
            continue;
        if (isPercent) {
            share[i] = percentRoundHalfUp(percent, base[i]);
        } else if (receiptLevel) {
            // Single precision on purpose: the other terminals split a sum
            // the same way, so a receipt comes out to the same kopecks.
            const float part = float(float(base[i]) / total);
            share[i] = mathCoreToInt(double(part * float(sum)));
        } else {
            share[i] = sum;
        }
        spread += share[i];
    }
    qint64 target = 0;
    if (noBase)
        target = 0;
    else if (isPercent)
        target = percentRoundHalfUp(percent, mathCoreToInt(total));
    else if (receiptLevel)
        target = sum;
    else
        target = qint64(sum) * liveCount;
    qint64 remainder = target - spread;

    // The remainder goes to (or comes from) the oldest items first.
    QList<int> oldestFirst;
    oldestFirst.reserve(liveCount);
    for (int i = 0; i < count; ++i) {
        if (takesPart(out.items.at(i)))
            oldestFirst.append(i);
    }
    std::stable_sort(oldestFirst.begin(), oldestFirst.end(), [&out](int a, int b) {
        const ReceiptItem &x = out.items.at(a);
        const ReceiptItem &y = out.items.at(b);
        if (x.created_at != y.created_at)
            return x.created_at < y.created_at;
        return x.uuid < y.uuid;
    });
    for (const int i : oldestFirst) {
        if (remainder == 0)
            break;
        if (remainder > 0 && share[i] < base[i]) {
            ++share[i];
            --remainder;
        } else if (remainder < 0 && share[i] > 0) {
            --share[i];
            ++remainder;
        }
    }

    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (int i = 0; i < count; ++i) {
        ReceiptItem &item = out.items[i];
        if (!takesPart(item))
            continue;
        const Menu menu = menuRow(item.menu_id);
        const double cap = menu.uuid.isEmpty() ? 100.0 : menu.max_discount_percent;
        int s = share[i];
        if (receiptLevel) {
            const int most = percentRoundHalfUp(cap, mathCoreClamp(qint64(base[i]) + item.discount_amount));
            if (qint64(item.discount_amount) + s > most)
                s = mathCoreClamp(std::max<qint64>(qint64(most) - item.discount_amount, 0));
        } else {
            const int most = percentRoundHalfUp(cap, base[i]);
            if (qint64(item.discount_receipt) + s > most)
                s = mathCoreClamp(std::max<qint64>(qint64(most) - item.discount_receipt, 0));
        }
        if (item.min_price > 0) {
            const int floor = mathCoreToInt(item.min_price * item.quantity);
            if (qint64(base[i]) - s < floor)
                s = mathCoreClamp(std::max<qint64>(qint64(base[i]) - floor, 0));
        }
        // Whatever the cap allows, a share is never more than the item costs
        // nor below 0: a cap above 100 % or a negative sum would otherwise
        // leave a discount larger than the price, or a surcharge.
        s = std::clamp(s, 0, base[i]);

        if (receiptLevel) {
            item.set_discount_receipt(s);
        } else {
            item.set_discount_amount(s);
            if (isPercent) {
                item.set_discount_base_percent(double(in.percent));
                item.set_discount_base_sum(0);
            } else {
                item.set_discount_base_sum(s);
                item.set_discount_base_percent(0);
            }
        }
        int t = mathCoreClamp(std::max<qint64>(qint64(base[i]) - s, 0));
        // A fully discounted N+1 reward still costs 100 kopecks in all (one
        // with no price has nothing discounted).
        if (!receiptLevel && t == 0 && base[i] > 0 && in.discountType == DiscountType::N_PLUS_ONE)
            t = 100;
        item.set_price(mathCoreToInt(mathCorePerUnit(t, item.quantity)));
        item.set_total(t);

        const int a = base[i];
        const int b = changesBase[i];
        if (item.is_recipe_change && b != 0) {
            // The recipe changes' part of the item's discount, in single
            // precision like the item shares: of a sum, their part of the
            // share the item took (a sum above the item's price, or a
            // receipt sum spread over other items too, is not theirs). At
            // receipt level they hold only what their item discount left.
            qint64 changesLeft = 0;
            for (const int c : changesOf.value(item.uuid)) {
                const ReceiptItemRecipeChange &change = out.recipeChanges.at(c);
                if (!change.is_removed)
                    changesLeft += receiptLevel
                        ? qint64(change.total) + change.discount_receipt_amount
                        : qint64(change.total) + change.discount_amount
                            + change.discount_receipt_amount;
            }
            float changesDiscount = noBase ? 0.0f
                : isPercent
                ? float(percentRoundHalfUp(percent, b))
                : (a == 0 ? 0.0f : float(b) / float(a) * float(s));
            // Never more than the changes hold nor than the item's share:
            // no change row is left below 0.
            changesDiscount = std::clamp(
                changesDiscount, 0.0f,
                float(std::max<qint64>(std::min<qint64>({b, changesLeft, qint64(s)}), 0)));
            for (const int c : changesOf.value(item.uuid)) {
                ReceiptItemRecipeChange &change = out.recipeChanges[c];
                if (change.is_removed)
                    continue;
                if (receiptLevel) {
                    const float weight =
                        float(qint64(change.total) + change.discount_receipt_amount) / float(b);
                    const int next = mathCoreToInt(double(changesDiscount * weight));
                    change.set_total(mathCoreClamp(qint64(change.total)
                                                   + change.discount_receipt_amount - next));
                    change.set_discount_receipt_amount(next);
                } else {
                    const float weight = float(qint64(change.discount_amount) + change.total
                                               + change.discount_receipt_amount)
                        / float(b);
                    const int next = mathCoreToInt(double(changesDiscount * weight));
                    change.set_total(
                        mathCoreClamp(qint64(change.total) + change.discount_amount - next));
                    change.set_discount_amount(next);
                }
                change.set_price(mathCoreToInt(mathCorePerUnit(change.total, change.quantity)));
            }
        }
        item.set_updated_at(now);
    }

    if (!receiptLevel)
        return out;

    QHash<QString, qint64> discountOfReceipt;
    for (const ReceiptItem &item : std::as_const(out.items)) {
        if (!mathCoreIsDeleted(item))
            discountOfReceipt[item.receipt_uuid] += item.discount_receipt;
    }
    // A receipt's base sum is its part of a sum. What the items could not
    // take (no base, or less base than the sum) is recorded on one open
    // receipt as well, so the receipts still name the whole sum and the next
    // spread places it once the items allow.
    qint64 unplaced = 0;
    int recordHolder = -1;
    if (!isPercent) {
        unplaced = sum;
        QSet<QString> holdsItems;
        for (const ReceiptItem &item : std::as_const(out.items)) {
            if (takesPart(item)) {
                unplaced -= item.discount_receipt;
                holdsItems.insert(item.receipt_uuid);
            }
        }
        // The first open receipt that holds a live item (a receipt left
        // without one is deleted by the flow), else the first open one.
        for (const bool needsItem : {true, false}) {
            for (int r = 0; r < out.receipts.size() && recordHolder < 0; ++r) {
                const Receipt &receipt = out.receipts.at(r);
                if (!receipt.is_paid && receipt.deleted_at == 0
                    && (!needsItem || holdsItems.contains(receipt.uuid)))
                    recordHolder = r;
            }
        }
    }
    const qint64 receiptsNow = QDateTime::currentSecsSinceEpoch();
    for (int r = 0; r < out.receipts.size(); ++r) {
        Receipt &receipt = out.receipts[r];
        if (receipt.is_paid)
            continue;
        const qint64 discount = discountOfReceipt.value(receipt.uuid);
        receipt.set_discount_amount(mathCoreClamp(discount));
        if (isPercent) {
            receipt.set_discount_base_percent(in.percent);
            receipt.set_discount_base_sum(0);
        } else {
            const qint64 rest = r == recordHolder ? std::max<qint64>(unplaced, 0) : 0;
            receipt.set_discount_base_sum(mathCoreClamp(discount + rest));
            receipt.set_discount_base_percent(0);
        }
        receipt.set_updated_at(receiptsNow);
    }

    if (isPercent) {
        out.order.set_discount_base_percent(in.percent);
        out.order.set_discount_base_sum(0);
    } else {
        // The paid receipts left out of the snapshot still hold their part.
        qint64 discount = in.paidDiscount;
        for (const Receipt &receipt : std::as_const(out.receipts)) {
            if (receipt.order_uuid == out.order.uuid && receipt.deleted_at == 0)
                discount += receipt.discount_amount;
        }
        // With no open item left (its last receipt about to go, or none
        // open at all) the order alone records the sum given, for the
        // receipt the next dish opens.
        if (liveCount == 0)
            discount = std::max<qint64>(in.sum, paidTaken);
        out.order.set_discount_base_sum(mathCoreClamp(discount));
        out.order.set_discount_base_percent(0);
    }
    out.order.set_updated_at(QDateTime::currentSecsSinceEpoch());
    return out;
}

RecipeStepPrice MathCoreService::updateRecipeChangeItem(const Menu &menu,
                                                        const QString &nomenclatureType,
                                                        int recipeId, double quantity,
                                                        int freePrice,
                                                        bool withoutRecipePrice) const
{
    const Recipe recipe =
        recipeId == 0 || !logic ? Recipe() : logic->recipe(recipeId).recipe().result();
    RecipeStepPrice prices;
    prices.menuPrice = menu.is_free_price && freePrice != 0 ? freePrice : menu.price;
    prices.quantity = quantity;
    if (recipe.id != 0 && !withoutRecipePrice && nomenclatureType == NomenclatureType::RECIPE) {
        prices.recipePrice = recipe.quantity_in != 0.0
            ? mathCoreToInt(recipe.price / recipe.quantity_in)
            : recipe.price;
    }
    return prices;
}

RecipeChangeKind MathCoreService::isRecipeChangeOfType(int recipeChangeToId) const
{
    if (!env)
        return {};
    const RecipeChangeTo target = env->recipeChangeToModel.getById(recipeChangeToId);
    const RecipeChange change = env->recipeChangeModel.getById(target.recipe_change_id);
    return {change.type == RecipeChangeType::CHANGE, target.is_sub_free};
}

QMap<int, NPlusOneCount> MathCoreService::countNPlusOne(const QList<ReceiptItem> &items,
                                                        const QMap<int, Discount> &promos,
                                                        const QMultiMap<QString, int> &promoMenus)
{
    QSet<int> toAll;
    for (auto it = promos.cbegin(); it != promos.cend(); ++it) {
        if (it->is_active && it->is_to_all)
            toAll.insert(it.key());
    }
    const auto isActivePromo = [&promos](int id) {
        const auto it = promos.constFind(id);
        return it != promos.cend() && it->is_active;
    };

    QMap<int, NPlusOneCount> counts;
    for (const ReceiptItem &item : items) {
        if (isActivePromo(item.discount_id))
            counts[item.discount_id].rewards += item.quantity;
        QSet<int> counted = toAll;
        const QString key = MenuLogic::promoKey(item.menu_id, item.recipe_id);
        for (const int id : promoMenus.values(key)) {
            if (isActivePromo(id))
                counted.insert(id);
        }
        // A reward never counts toward its own promotion.
        counted.remove(item.discount_id);
        for (const int id : std::as_const(counted))
            counts[id].bought += item.quantity;
    }
    return counts;
}

bool MathCoreService::isNPlusOneReached(int discountId) const
{
    if (!logic || !env)
        return false;
    const Discount discount = logic->discount(discountId).discount().result();
    if (!discount.isValid())
        return false;

    const Order order = env->selectedOrder.get();
    const Client client = order.client_uuid.isEmpty()
        ? Client()
        : logic->client(order.client_uuid).client().result();
    const QList<ReceiptItem> items = logic->order(order.uuid).promoItems().result();
    const QMap<int, double> remains = client.uuid.isEmpty()
        ? QMap<int, double>()
        : logic->nPlusOneToClient(QString()).nPlusOneToClientByClient(client.uuid).result();

    const QMap<int, NPlusOneCount> counts =
        countNPlusOne(items, logic->discount(0).discountsPromo().result(),
                      logic->menu(0).menusPromo().result());
    const double n = discount.n_plus_one_quantity;
    if (n <= 0)
        return false;
    const NPlusOneCount count = counts.value(discount.id);
    return count.bought + remains.value(discount.id) >= (count.rewards + 1) * n;
}

QList<NPlusOneToClient> MathCoreService::updateNPlusOneToClient(const QString &clientUuid,
                                                                const QList<ReceiptItem> &items,
                                                                int sign) const
{
    if (clientUuid.isEmpty() || items.isEmpty() || !logic)
        return {};
    const Client client = logic->client(clientUuid).client().result();
    if (client.uuid.isEmpty())
        return {};
    const QMap<int, Discount> promos = logic->discount(0).discountsPromo().result();
    const QMap<int, NPlusOneCount> counts =
        countNPlusOne(items, promos, logic->menu(0).menusPromo().result());
    if (counts.isEmpty())
        return {};

    const QString stamp = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    QList<NPlusOneToClient> rows;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const Discount promo = promos.value(it.key());
        const double bought = it->bought;
        const double used = promo.n_plus_one_quantity * it->rewards;
        if (!promo.isValid()
            || (std::abs(bought) <= MATHCORE_EPSILON && std::abs(used) <= MATHCORE_EPSILON))
            continue;
        NPlusOneToClient row = logic->nPlusOneToClient(QString())
                                   .byDiscountAndClient(promo.id, clientUuid)
                                   .result();
        if (row.uuid.isEmpty()) {
            // Taking back progress that was never stored makes no row, unless
            // rewards were given against it.
            if (sign < 0 && std::abs(used) <= MATHCORE_EPSILON)
                continue;
            row = NPlusOneToClient();
            row.set_uuid(QUuid::createUuid().toString(QUuid::WithoutBraces));
            row.set_discount_uuid(promo.uuid);
            row.set_client_uuid(clientUuid);
            row.set_total_quantity(0);
            row.set_remain_quantity(0);
            row.set_deleted_at(QString());
            row.set_created_at(stamp);
        }
        row.set_total_quantity(row.total_quantity + sign * bought);
        row.set_remain_quantity(row.remain_quantity + sign * (bought - used));
        row.set_updated_at(stamp);
        rows.append(row);
    }
    return rows;
}

bool MathCoreService::countItemsForDiscount(const QString &receiptUuid, int menuId, int recipeId,
                                            bool enabled, const QJsonArray &nPlusOneQtys) const
{
    if (!enabled)
        return false;
    const qint64 sameItems =
        logic ? logic->receipt(receiptUuid).groupsItems(menuId, recipeId).result().size() : 0;
    const QJsonValue first = nPlusOneQtys.isEmpty() ? QJsonValue() : nPlusOneQtys.at(0);
    // A negative count would divide by zero below; it means no grouping, as 0.
    const qint64 every = std::max<qint64>(first.isDouble() ? first.toInt() : 0, 0) + 1;
    return (sameItems + 1) % every == 0;
}

int MathCoreService::clientDiscountForOrder(const QString &clientUuid) const
{
    if (clientUuid.isEmpty() || !logic)
        return 0;
    const Client client = logic->client(clientUuid).client().result();
    if (client.uuid.isEmpty())
        return 0;
    const Discount discount = logic->discount(client.discount_id).discount().result();
    if (!discount.isValid() || discount.type != DiscountType::CLIENT_SIMPLE)
        return 0;
    int percent = discount.percent;
    if (discount.is_steps) {
        const DiscountStep step = logic->discountStep(0)
                                      .discountStepByAmount(discount.id, client.total_spent)
                                      .result();
        if (step.isValid())
            percent = step.percent;
    }
    return percent;
}

QList<NPlusOneToClient> MathCoreService::nPlusOneToClientForItems(
    const QString &clientUuid, const QList<ReceiptItem> &items) const
{
    if (clientUuid.isEmpty() || items.isEmpty() || !logic)
        return {};
    const QMap<int, NPlusOneCount> counts =
        countNPlusOne(items, logic->discount(0).discountsPromo().result(),
                      logic->menu(0).menusPromo().result());
    QList<NPlusOneToClient> rows;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const NPlusOneToClient row =
            logic->nPlusOneToClient(QString()).byDiscountAndClient(it.key(), clientUuid).result();
        if (!row.uuid.isEmpty())
            rows.append(row);
    }
    return rows;
}

bool MathCoreService::countItemsForDiscountInOrder(const Order &order, const Menu &menu,
                                                   int recipeId, bool enabled,
                                                   const QJsonArray &nPlusOneQtys) const
{
    if (!enabled || !logic)
        return false;
    const Receipt receipt =
        logic->receipt(QString()).search(order.uuid, menu.legal_entity_uuid, menu.taxation).result();
    return countItemsForDiscount(receipt.uuid, menu.id, recipeId, enabled, nPlusOneQtys);
}

int MathCoreService::maxExpenseBonus(const QList<ReceiptItem> &items,
                                     const Discount &discount) const
{
    const double most = discount.id != 0 ? discount.maximum_payment_with_bonus : 10000.0;
    qint64 sum = 0;
    for (const ReceiptItem &item : items) {
        const Menu menu = menuRow(item.menu_id);
        const double cap = menu.uuid.isEmpty() ? 10000.0 : menu.max_expense_bonus_percent * 100.0;
        int x = percentRoundHalfUp(std::min(cap, most) / 100.0, item.total);
        if (item.min_price > 0) {
            const qint64 aboveFloor =
                qint64(item.total) - mathCoreToInt(item.min_price * item.quantity);
            x = mathCoreClamp(std::min<qint64>(x, std::max<qint64>(aboveFloor, 0)));
        }
        sum += x;
    }
    return mathCoreClamp(sum);
}

QList<ReceiptItem> MathCoreService::applyExpenseBonus(const QList<ReceiptItem> &items, int amount,
                                                      bool add) const
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    qint64 total = 0;
    for (const ReceiptItem &item : items)
        total += item.total;
    if (amount <= 0 || total <= 0)
        return items;

    const int count = int(items.size());
    QList<int> cap(count, 0);
    QList<int> share(count, 0);
    qint64 spent = 0;
    for (int i = 0; i < count; ++i) {
        const ReceiptItem &item = items.at(i);
        const Menu menu = menuRow(item.menu_id);
        const double percent =
            menu.uuid.isEmpty() ? 100.0 : double(mathCoreToInt(menu.max_expense_bonus_percent));
        qint64 c = percentRoundHalfUp(percent, item.total);
        if (item.min_price > 0) {
            const qint64 aboveFloor =
                qint64(item.total) - mathCoreToInt(item.min_price * item.quantity);
            c = std::min(c, std::max<qint64>(aboveFloor, 0));
        }
        cap[i] = mathCoreClamp(std::max<qint64>(c, 0));
        // Single precision on purpose, as the other terminals split it.
        const float part = float(item.total) / float(total) * float(amount);
        const int v = mathCoreToInt(double(std::round(part)));
        share[i] = std::max(std::min(v, cap[i]), 0);
        spent += share[i];
    }

    // What rounding left over goes to (or comes from) the last items first.
    qint64 remainder = qint64(amount) - spent;
    for (int i = count - 1; i >= 0 && remainder > 0; --i) {
        const qint64 more = std::min<qint64>(std::max(cap[i] - share[i], 0), remainder);
        share[i] += int(more);
        remainder -= more;
    }
    for (int i = count - 1; i >= 0 && remainder < 0; --i) {
        const qint64 less = std::min<qint64>(-remainder, share[i]);
        share[i] -= int(less);
        remainder += less;
    }

    QList<ReceiptItem> changed = items;
    for (int i = 0; i < count; ++i) {
        ReceiptItem &item = changed[i];
        const qint64 bonus = add ? qint64(item.expense_bonus) + share[i]
                                 : qint64(item.expense_bonus) - share[i];
        item.set_expense_bonus(mathCoreClamp(bonus));
        // The incoming price and total carry no bonus payment: the whole of
        // it comes off.
        const double perUnit = std::round(mathCorePerUnit(item.expense_bonus, item.quantity));
        item.set_price(mathCoreClamp(qint64(item.price) - mathCoreToInt(perUnit)));
        item.set_total(mathCoreClamp(qint64(item.total) - item.expense_bonus));
        item.set_updated_at(now);
    }
    return changed;
}

int MathCoreService::replenishmentBonusAmount(const Discount &discount, const DiscountStep &step,
                                              const QList<ReceiptItem> &items) const
{
    if (discount.id == 0 || !discount.is_active)
        return 0;
    int percent = discount.percent;
    if (percent == 0)
        return discount.sum;
    if (discount.is_steps && step.id != 0)
        percent = step.percent;
    qint64 earned = 0;
    for (const ReceiptItem &item : items) {
        const Menu menu = menuRow(item.menu_id);
        const int cap = menu.uuid.isEmpty()
            ? 10000
            : mathCoreToInt(menu.max_replenishment_bonus_percent * 100.0);
        earned += percentRoundHalfUp(std::min(percent, cap) / 100.0, item.total);
    }
    return mathCoreClamp(earned + discount.sum);
}

QList<ReceiptItem> MathCoreService::applyReplenishmentBonus(const QList<ReceiptItem> &items,
                                                            const Discount &discount,
                                                            const DiscountStep &step,
                                                            bool add) const
{
    const qint64 budget = replenishmentBonusAmount(discount, step, items);
    if (discount.id == 0 || !discount.is_active)
        return items;
    int percent = discount.percent;
    if (discount.is_steps && step.id != 0)
        percent = step.percent;
    const int sum = discount.sum;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    qint64 given = 0;

    QList<ReceiptItem> changed = items;
    for (ReceiptItem &item : changed) {
        const Menu menu = menuRow(item.menu_id);
        const double cap = menu.uuid.isEmpty() ? 100.0 : menu.max_replenishment_bonus_percent;
        qint64 bonus = item.replenishment_bonus;
        if (percent != 0) {
            qint64 earned = std::min(percentRoundHalfUp(percent / 100.0, item.total),
                                     percentRoundHalfUp(cap, item.total));
            if (given + earned > budget) {
                earned = budget - given;
                given = budget;
            } else {
                given += earned;
            }
            bonus += add ? earned : -earned;
        }
        // The sum is given on every item, outside the budget.
        if (sum != 0)
            bonus += add ? sum : -sum;
        if (percent != 0 || sum != 0)
            item.set_replenishment_bonus(mathCoreClamp(bonus));
        item.set_updated_at(now);
    }
    return changed;
}
