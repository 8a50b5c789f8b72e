#include "ichangereceiptitem.h"

#include "appcore/appenv.h"
#include "constants/goodsconstants.h"
#include "constants/receiptconstants.h"
#include "entities/discount.h"
#include "entities/recipechange.h"
#include "entities/recipechangeto.h"
#include "flows/boundinsert.h"
#include "logic/logicservice.h"
#include "logic/logicsql.h"
#include "models/discountmodel.h"
#include "shared/exceptions.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QSqlQuery>
#include <algorithm>
#include <climits>
#include <cmath>

namespace {
QString changeItemTr(const char *text)
{
    return QCoreApplication::translate("IChangeReceiptItem", text);
}

template<typename T, typename Same>
QList<T> changeItemMerge(const QList<T> &given, const QList<T> &stored, Same same)
{
    QHash<QString, int> firstStored;
    for (int i = stored.size() - 1; i >= 0; --i)
        firstStored.insert(stored.at(i).uuid, i);
    QList<T> retained;
    for (const T &row : given) {
        const auto found = firstStored.constFind(row.uuid);
        if (found == firstStored.cend() || !same(stored.at(found.value()), row))
            retained.append(row);
    }
    return retained;
}

// Replaces the first row of `into` with the uuid of each given row, or
// appends the row.
template<typename T>
void changeItemReplaceOrAppend(QList<T> &into, const QList<T> &given, bool append = true)
{
    for (const T &row : given) {
        bool replaced = false;
        for (T &held : into) {
            if (held.uuid == row.uuid) {
                held = row;
                replaced = true;
                break;
            }
        }
        if (!replaced && append)
            into.append(row);
    }
}

// Merges the given items like changeItemReplaceOrAppend, except that a row
// given written off stays written off: a live copy of it given later (a
// re-priced row loaded before the write-off) never brings it back.
void changeItemMergeItems(QList<ReceiptItem> &into, const QList<ReceiptItem> &given)
{
    QSet<QString> writtenOff;
    QList<ReceiptItem> rows;
    rows.reserve(given.size());
    for (const ReceiptItem &row : given) {
        if (row.deleted_at != 0)
            writtenOff.insert(row.uuid);
        else if (writtenOff.contains(row.uuid))
            continue;
        rows.append(row);
    }
    changeItemReplaceOrAppend(into, rows);
}

// The stored rows of the given rows' uuids, live or deleted: what a save
// compares with, so a row whose item or receipt went in this flow is still
// known as it was stored.
template<typename T>
QList<T> changeItemStoredRows(const QList<T> &given)
{
    if (given.isEmpty())
        return {};
    QStringList uuids;
    uuids.reserve(given.size());
    for (const T &row : given)
        uuids.append(row.uuid);
    SqlBinds binds;
    const QString sql = QStringLiteral("SELECT * FROM %1 WHERE uuid IN (%2)")
                            .arg(T::TABLE_NAME,
                                 LogicSql::inList(QStringLiteral("uuid"), uuids, binds));
    return AsyncSQLQuery::select<T>(sql, binds).result();
}

int changeItemTrunc(double value)
{
    if (!std::isfinite(value))
        return 0;
    return int(std::clamp(std::trunc(value), double(INT_MIN), double(INT_MAX)));
}
}

OrderSnapshotEx DiscountInfo::with(const OrderSnapshot &snapshot) const
{
    OrderSnapshotEx ex;
    ex.order = snapshot.order;
    ex.receipts = snapshot.receipts;
    ex.items = snapshot.items;
    ex.recipeChanges = snapshot.recipeChanges;
    ex.paidDiscount = snapshot.paidDiscount;
    ex.calcType = calcType;
    ex.percent = percent;
    ex.sum = sum;
    ex.level = level;
    ex.discountType = discountType;
    return ex;
}

IChangeReceiptItem::IChangeReceiptItem(AppEnv *env, AppServices services, QJsonObject args,
                                       QString name)
    : IFlow(env, services, std::move(args), std::move(name)),
      m_discounts(env ? &env->discountModel : nullptr)
{
}

void IChangeReceiptItem::takeCurrentOrder()
{
    m_order = m_env->selectedOrder.get();
    if (m_order.uuid.isEmpty())
        throw TextException(changeItemTr("Невозможно изменить заказ!"),
                            changeItemTr("Заказ не найден"));
}

int IChangeReceiptItem::receiptsBaseSum(const QList<Receipt> &receipts)
{
    qint64 sum = 0;
    for (const Receipt &receipt : receipts) {
        if (receipt.discount_id == 0)
            sum += receipt.discount_base_sum;
    }
    return int(std::clamp<qint64>(sum, INT_MIN, INT_MAX));
}

QStringList IChangeReceiptItem::texts(const QJsonArray &array)
{
    QStringList list;
    for (const QJsonValue &value : array)
        list << value.toString();
    return list;
}

int IChangeReceiptItem::checkedInt(double value, const QString &message,
                                   const QString &description)
{
    if (!std::isfinite(value) || std::trunc(value) > double(INT_MAX)
        || std::trunc(value) < double(INT_MIN))
        throw TextException(message, description);
    return int(value);
}

void IChangeReceiptItem::dropItemDiscount(ReceiptItem &item, qint64 now)
{
    item.set_discount_amount(0);
    item.set_discount_id(0);
    item.set_discount_base_sum(0);
    item.set_discount_uuid(QString());
    item.set_discount_base_percent(0.0);
    item.set_updated_at(now);
    const QString refused = changeItemTr("Невозможно изменить заказ");
    const QString invalid = changeItemTr("Некорректное значение");
    // A receipt share above a price lowered since leaves nothing to pay,
    // never less.
    const int total = std::max(
        checkedInt(std::trunc((double(item.menu_price) + item.recipe_price) * item.quantity
                              - item.discount_receipt),
                   refused, invalid),
        0);
    item.set_total(total);
    item.set_price(item.quantity == 0.0
                       ? total
                       : checkedInt(std::trunc(total / item.quantity), refused, invalid));
}

// --- merging and saving ---

QList<Receipt> IChangeReceiptItem::mergeChangedReceipts(const QList<Receipt> &given,
                                                        const QList<Receipt> &stored)
{
    return changeItemMerge(given, stored,
                           [](const Receipt &a, const Receipt &b) { return a.isSame(b); });
}

QList<ReceiptItem> IChangeReceiptItem::mergeChangedReceiptItems(const QList<ReceiptItem> &given,
                                                                const QList<ReceiptItem> &stored)
{
    return changeItemMerge(given, stored,
                           [](const ReceiptItem &a, const ReceiptItem &b) { return a.isSame(b); });
}

QList<ReceiptItemRecipeChange>
IChangeReceiptItem::mergeChangedRecipeChanges(const QList<ReceiptItemRecipeChange> &given,
                                              const QList<ReceiptItemRecipeChange> &stored)
{
    return changeItemMerge(given, stored,
                           [](const ReceiptItemRecipeChange &a, const ReceiptItemRecipeChange &b) {
                               return a == b;
                           });
}

const QList<QString> &IChangeReceiptItem::contentTypes()
{
    static const QList<QString> types{ReceiptType::FULL, ReceiptType::ADVANCE,
                                      ReceiptType::PRE_PAYMENT};
    return types;
}

OrderSnapshot IChangeReceiptItem::unpaidContent(LogicService *logic, const Order &order)
{
    const QList<QString> &types = contentTypes();
    const OrderLogic content = logic->order(order.uuid);
    OrderSnapshot snapshot{order, {}, {}, {}, 0};
    QSet<QString> unpaid;
    qint64 paidDiscount = 0;
    for (const Receipt &receipt : content.receipts(types).result()) {
        if (receipt.is_paid) {
            if (receipt.deleted_at == 0)
                paidDiscount += receipt.discount_amount;
            continue;
        }
        snapshot.receipts.append(receipt);
        unpaid.insert(receipt.uuid);
    }
    QSet<QString> items;
    for (const ReceiptItem &item : content.items(types).result()) {
        if (!unpaid.contains(item.receipt_uuid))
            continue;
        snapshot.items.append(item);
        items.insert(item.uuid);
    }
    for (const ReceiptItemRecipeChange &change : content.receiptItemRecipeChange().result()) {
        if (items.contains(change.receipt_item_uuid))
            snapshot.recipeChanges.append(change);
    }
    snapshot.paidDiscount = int(std::clamp<qint64>(paidDiscount, INT_MIN, INT_MAX));
    return snapshot;
}

QList<Receipt> IChangeReceiptItem::storedReceipts() const
{
    return m_logic->order(m_order.uuid).receipts(contentTypes()).result();
}

QList<ReceiptItem> IChangeReceiptItem::storedItems() const
{
    return m_logic->order(m_order.uuid).items(contentTypes()).result();
}

QList<ReceiptItemRecipeChange> IChangeReceiptItem::storedRecipeChanges() const
{
    return m_logic->order(m_order.uuid).receiptItemRecipeChange().result();
}

QList<ReceiptItem> IChangeReceiptItem::onOpenReceipts(const QList<ReceiptItem> &items) const
{
    if (items.isEmpty())
        return {};
    QSet<QString> open;
    for (const Receipt &receipt : storedReceipts()) {
        if (!receipt.is_paid)
            open.insert(receipt.uuid);
    }
    QList<ReceiptItem> kept;
    for (const ReceiptItem &item : items) {
        if (open.contains(item.receipt_uuid))
            kept.append(item);
    }
    return kept;
}

void IChangeReceiptItem::requireOrderItems(FlowFrame &frame, const QStringList &uuids,
                                           const QString &message, ItemScope scope) const
{
    frame.refuseAs(message);
    SqlBinds binds;
    const QString sql =
        QStringLiteral("SELECT ri.uuid, r.order_uuid, r.is_paid, r.deleted_at, r.type "
                       "FROM receipt_item ri LEFT JOIN receipt r ON r.uuid = ri.receipt_uuid "
                       "WHERE ri.uuid IN (%1)")
            .arg(LogicSql::inList(QStringLiteral("uuid"), uuids, binds));
    QSet<QString> ofThisOrder;
    QSet<QString> ofAnotherOrder;
    QSqlQuery query = AsyncSQLQuery::runQuery(sql, binds);
    // A read cut short fails the flow: a row missed here is an item of
    // another order that would not be refused.
    while (AsyncSQLQuery::nextRow(query)) {
        const QString uuid = query.value(0).toString();
        const bool inOrder = !m_order.uuid.isEmpty() && query.value(1).toString() == m_order.uuid;
        const bool open = !query.value(2).toBool() && query.value(3).isNull()
                          && contentTypes().contains(query.value(4).toString());
        if (inOrder && (scope == ItemScope::AnyReceipt || open))
            ofThisOrder.insert(uuid);
        else
            ofAnotherOrder.insert(uuid);
    }
    for (const QString &uuid : uuids) {
        // A uuid that names no item at all is left to the flow's own rules,
        // unless only open items of this order will do.
        const bool refused = scope == ItemScope::Unpaid ? !ofThisOrder.contains(uuid)
                                                        : ofAnotherOrder.contains(uuid);
        if (refused)
            throw TextException(message, changeItemTr("Позиция не найдена"));
    }
}

void IChangeReceiptItem::saveOrder(FlowFrame &frame, const Order &order, bool setSelected)
{
    if (order.isSame(m_order))
        return;
    BoundInsert::insert(frame, order);
    frame.journal(order);
    if (!setSelected)
        return;
    m_order = order;
    AppEnv *env = m_env;
    frame.afterCommit([env, order] { env->selectedOrder.set(order); });
}

void IChangeReceiptItem::saveReceipts(FlowFrame &frame, const QList<Receipt> &receipts) const
{
    const QList<Receipt> rows = mergeChangedReceipts(receipts, changeItemStoredRows(receipts));
    if (rows.isEmpty())
        return;
    BoundInsert::insert(frame, rows);
    frame.journal(rows);
}

void IChangeReceiptItem::saveReceiptItems(FlowFrame &frame, const QList<ReceiptItem> &items) const
{
    const QList<ReceiptItem> rows = mergeChangedReceiptItems(items, changeItemStoredRows(items));
    if (rows.isEmpty())
        return;
    BoundInsert::insert(frame, rows);
    frame.journal(rows);
}

void IChangeReceiptItem::saveRecipeChanges(FlowFrame &frame,
                                           const QList<ReceiptItemRecipeChange> &changes) const
{
    const QList<ReceiptItemRecipeChange> rows =
        mergeChangedRecipeChanges(changes, changeItemStoredRows(changes));
    if (rows.isEmpty())
        return;
    BoundInsert::insert(frame, rows);
    frame.journal(rows);
}

void IChangeReceiptItem::saveKeg(FlowFrame &frame, const Keg &keg, bool skipJournal) const
{
    BoundInsert::insert(frame, keg);
    if (!skipJournal)
        frame.journal(keg);
}

void IChangeReceiptItem::saveKegActions(FlowFrame &frame, const QList<KegAction> &actions,
                                        bool skipJournal) const
{
    if (actions.isEmpty())
        return;
    BoundInsert::insert(frame, actions);
    if (!skipJournal)
        frame.journal(actions);
}

// --- recalculations ---

DiscountInfo IChangeReceiptItem::itemDiscountInfo(const DiscountModel *discounts,
                                                  const ReceiptItem &item)
{
    if (item.discount_id != 0) {
        const Discount discount = discounts ? discounts->getById(item.discount_id) : Discount();
        if (discount.isValid())
            return {discount.calc_type, discount.percent, discount.sum, 0, discount.type};
    }
    if (item.discount_base_percent != 0.0)
        return {DiscountCalcType::PERCENT, changeItemTrunc(item.discount_base_percent), 0, 0, {}};
    if (item.discount_base_sum != 0)
        return {QStringLiteral("sum"), 0, item.discount_base_sum, 0, {}};
    // A row the list no longer holds keeps what it gave, as far as the item
    // still costs it.
    if (item.discount_id != 0 && item.discount_amount != 0)
        return {QStringLiteral("sum"), 0, item.discount_amount, 0, {}};
    return {};
}

DiscountInfo IChangeReceiptItem::receiptsDiscountInfo(const DiscountModel *discounts,
                                                      const QList<Receipt> &receipts,
                                                      int paidDiscount)
{
    qint64 percentSum = 0;
    qint64 sumTotal = 0;
    int count = 0;
    for (const Receipt &receipt : receipts) {
        if (receipt.discount_id != 0) {
            const Discount discount = discounts ? discounts->getById(receipt.discount_id)
                                                : Discount();
            if (discount.isValid())
                return {discount.calc_type, discount.percent, discount.sum, 1, {}};
            // A row the list no longer holds: what the receipt recorded of it
            // still stands, or the next flow would drop a discount given.
        }
        if (receipt.discount_base_percent != 0) {
            percentSum += receipt.discount_base_percent;
            ++count;
        }
        if (receipt.discount_base_sum != 0) {
            sumTotal += receipt.discount_base_sum;
            ++count;
        }
    }
    // A receipt with a percent and one with a sum both count in the divisor.
    if (percentSum != 0 && count > 0)
        return {DiscountCalcType::PERCENT, int(percentSum / count), 0, 1, {}};
    if (sumTotal != 0)
        return {QStringLiteral("sum"), 0,
                int(std::clamp<qint64>(sumTotal + paidDiscount, INT_MIN, INT_MAX)), 1, {}};
    return {};
}

OrderSnapshot IChangeReceiptItem::recalcOrderDiscounts(const QList<ReceiptItem> &items,
                                                       const QList<ReceiptItemRecipeChange> &changes) const
{
    OrderSnapshot snapshot = openContent();
    changeItemMergeItems(snapshot.items, items);
    changeItemReplaceOrAppend(snapshot.recipeChanges, changes);

    // A given item of a receipt outside the snapshot (a paid receipt holding
    // the N+1 partner of a changed item) is saved as given: no discount of
    // the open receipts is spread over it, and none of it decides theirs.
    QSet<QString> openReceipts;
    for (const Receipt &receipt : std::as_const(snapshot.receipts))
        openReceipts.insert(receipt.uuid);
    OrderSnapshot open = snapshot;
    open.items.clear();
    for (const ReceiptItem &item : std::as_const(snapshot.items)) {
        if (openReceipts.contains(item.receipt_uuid))
            open.items.append(item);
    }
    OrderSnapshot priced = recalcOpenDiscounts(*m_mathCore, m_discounts, open);
    // Back in the snapshot's order; the calculation keeps its items' order.
    qsizetype next = 0;
    for (ReceiptItem &item : snapshot.items) {
        if (openReceipts.contains(item.receipt_uuid))
            item = priced.items.at(next++);
    }
    priced.items = snapshot.items;
    return priced;
}

OrderSnapshot IChangeReceiptItem::recalcOpenDiscounts(const MathCoreService &math,
                                                      const DiscountModel *discounts,
                                                      OrderSnapshot snapshot,
                                                      const DiscountInfo *receiptDiscount)
{
    const DiscountInfo receiptInfo = receiptDiscount
        ? *receiptDiscount
        : receiptsDiscountInfo(discounts, snapshot.receipts, snapshot.paidDiscount);
    QHash<QString, QList<int>> changesOf;
    for (int c = 0; c < snapshot.recipeChanges.size(); ++c) {
        ReceiptItemRecipeChange &change = snapshot.recipeChanges[c];
        changesOf[change.receipt_item_uuid].append(c);
        // No receipt discount: what a recipe change held of one goes back to it.
        if (!receiptInfo.isEmpty() || change.deleted_at != 0 || change.discount_receipt_amount == 0)
            continue;
        const int total = int(std::clamp<qint64>(qint64(change.total) + change.discount_receipt_amount,
                                                 INT_MIN, INT_MAX));
        change.set_discount_receipt_amount(0);
        change.set_total(total);
        change.set_price(change.quantity == 0.0 ? total : changeItemTrunc(total / change.quantity));
    }

    // Each row on its own: two rows of one dish keep the discounts each was
    // given.
    for (ReceiptItem &item : snapshot.items) {
        if (item.deleted_at != 0)
            continue;
        const DiscountInfo own = itemDiscountInfo(discounts, item);
        const bool shareGoes = item.discount_receipt != 0 && receiptInfo.isEmpty();
        // The receipt discount is spread again below: a share kept here
        // would cut the item discount under the item's menu cap.
        item.set_discount_receipt(0);
        const QList<int> changes = item.is_recipe_change ? changesOf.value(item.uuid) : QList<int>();
        // What the recipe changes cost before any discount, and whether they
        // still hold a part of an item discount.
        qint64 changesWhole = 0;
        bool changesDiscounted = false;
        for (const int c : changes) {
            const ReceiptItemRecipeChange &change = snapshot.recipeChanges.at(c);
            if (change.deleted_at != 0)
                continue;
            changesWhole += qint64(change.total) + change.discount_amount
                + change.discount_receipt_amount;
            changesDiscounted = changesDiscounted || change.discount_amount != 0;
        }
        // An item discount dropped from the row (dropItemDiscount) leaves its
        // recipe changes holding their part of it, and its total without them.
        const qint64 gross =
            changeItemTrunc((double(item.menu_price) + item.recipe_price) * item.quantity);
        const bool changesLeftOut = changesDiscounted
            || (receiptInfo.isEmpty() && changesWhole != 0 && item.total == gross);
        // A row with no discount of its own keeps its price as it was made
        // (a fractional quantity's total is rounded up there), unless a
        // receipt share that has gone was taken off it, or its recipe
        // changes were left out as above.
        if (own.isEmpty() && item.discount_amount == 0 && !shareGoes && !changesLeftOut)
            continue;
        // A row that records no discount keeps the amount it holds (given
        // where the record did not travel): it only loses its share, which
        // a receipt pass of nothing takes off. Holding none, an item pass of
        // nothing gives its recipe changes back their part.
        DiscountInfo pass = own;
        if (own.isEmpty())
            pass = {QStringLiteral("sum"), 0, 0, item.discount_amount == 0 ? 0 : 1, {}};
        OrderSnapshot alone;
        alone.items = {item};
        for (const int c : changes)
            alone.recipeChanges.append(snapshot.recipeChanges.at(c));
        // An empty discount is a sum of 0: nothing off.
        const OrderSnapshot priced = math.calculate(pass.with(alone));
        item = priced.items.first();
        for (qsizetype k = 0; k < changes.size(); ++k)
            snapshot.recipeChanges[changes.at(k)] = priced.recipeChanges.at(k);
    }

    if (!receiptInfo.isEmpty())
        return math.calculate(receiptInfo.with(snapshot));
    // No receipt discount: no receipt holds any of one.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (Receipt &receipt : snapshot.receipts) {
        if (receipt.is_paid || receipt.discount_amount == 0)
            continue;
        receipt.set_discount_amount(0);
        receipt.set_updated_at(now);
    }
    return snapshot;
}

bool IChangeReceiptItem::deleteEmptyReceipt(const QString &receiptUuid, qint64 now,
                                            const QList<ReceiptItem> &items,
                                            QList<Receipt> &receipts) const
{
    for (const ReceiptItem &item : items) {
        if (item.receipt_uuid == receiptUuid && item.deleted_at == 0)
            return false;
    }
    const auto markDeleted = [now](Receipt &receipt) {
        receipt.set_discount_amount(0);
        receipt.set_updated_at(now);
        receipt.set_deleted_at(now);
    };
    for (Receipt &receipt : receipts) {
        if (receipt.uuid == receiptUuid) {
            markDeleted(receipt);
            return true;
        }
    }
    Receipt stored = m_logic->receipt(receiptUuid).receipt().result();
    // A receipt that is not stored is nothing to delete: writing it would
    // make a receipt of no order. One deleted already stays as it is.
    if (stored.uuid.isEmpty() || stored.deleted_at != 0)
        return false;
    markDeleted(stored);
    receipts.append(stored);
    return true;
}

QPair<QList<ReceiptItemRecipeChange>, int>
IChangeReceiptItem::recalcRecipeChanges(const ReceiptItem &item, const QString &sourceUuid) const
{
    const QList<ReceiptItemRecipeChange> rows =
        m_logic->receiptItem(sourceUuid).receiptItemRecipeChanges().result();
    QList<ReceiptItemRecipeChange> result;
    qint64 sum = 0;
    for (const ReceiptItemRecipeChange &row : rows) {
        if (row.is_removed) {
            result.append(row);
            continue;
        }
        const RecipeChangeTo target =
            m_logic->recipeChangeTo(row.recipe_change_to_id).recipeChangeTo().result();
        const RecipeChange change =
            m_logic->recipeChange(QString()).byId(target.recipe_change_id).result();
        ReceiptItemRecipeChange copy = row;
        copy.set_receipt_item_uuid(item.uuid);
        // Priced as the recipe flow prices it: a sub-free alternative below 0
        // steps costs nothing, whatever the dish's quantity.
        RecipeStepPrice::scaled({change.type == RecipeChangeType::CHANGE, target.is_sub_free},
                                row.base_price, row.quantity, item.quantity)
            .applyTo(copy);
        result.append(copy);
        sum += copy.total;
    }
    return {result, int(std::clamp<qint64>(sum, INT_MIN, INT_MAX))};
}
