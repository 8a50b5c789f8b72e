#pragma once

#include "entities/keg.h"
#include "entities/kegaction.h"
#include "entities/order.h"
#include "entities/receipt.h"
#include "entities/receiptitem.h"
#include "entities/receiptitemrecipechange.h"
#include "flows/iflow.h"
#include "services/mathcore/mathcoreservice.h"

#include <QJsonArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class DiscountModel;

// The discount to re-apply to an order's items: what MathCoreService needs
// besides the rows.
struct DiscountInfo
{
    QString calcType;     // "percent" for a percentage; empty: nothing to apply
    int percent = 0;      // hundredths of a percent
    int sum = 0;          // money
    int level = 1;        // 1: spread over the receipts, 0: an item discount
    QString discountType; // the discount row's type, e.g. "n_plus_one"

    bool isEmpty() const { return calcType.isEmpty(); }
    OrderSnapshotEx with(const OrderSnapshot &snapshot) const;
};

// Base of the flows that change the receipt items of the current order and
// their discounts. A body first takes its own copy of the current order
// (takeCurrentOrder) and works on that copy only, so a selection changed in
// the meantime cannot mix two orders. The save helpers write whole rows but
// only those that differ from the stored ones, each followed by its journal
// rows in the flow's transaction; the current order is replaced only after
// the commit.
class IChangeReceiptItem : public IFlow
{
public:
    IChangeReceiptItem(AppEnv *env, AppServices services, QJsonObject args, QString name);

    // The rows of `given` to write: new uuids, and rows that differ from the
    // first stored row of their uuid by the entity's content comparison, in
    // the given order, duplicates included.
    static QList<Receipt> mergeChangedReceipts(const QList<Receipt> &given,
                                               const QList<Receipt> &stored);
    static QList<ReceiptItem> mergeChangedReceiptItems(const QList<ReceiptItem> &given,
                                                       const QList<ReceiptItem> &stored);
    static QList<ReceiptItemRecipeChange>
    mergeChangedRecipeChanges(const QList<ReceiptItemRecipeChange> &given,
                              const QList<ReceiptItemRecipeChange> &stored);

    // The discount an item records: its known discount row, else its base
    // percent, else its base sum; an unknown row with neither is its stored
    // amount as a sum. Empty: none.
    static DiscountInfo itemDiscountInfo(const DiscountModel *discounts, const ReceiptItem &item);
    // The receipt discount: the first receipt's known discount row, else the
    // mean of the receipts' percents, else the sum of their sums. A receipt
    // naming a row the list does not hold counts by its base fields. A sum is
    // the order's discount in all: read from the receipts, it is theirs plus
    // `paidDiscount`, what the paid receipts left out of them hold.
    static DiscountInfo receiptsDiscountInfo(const DiscountModel *discounts,
                                             const QList<Receipt> &receipts, int paidDiscount = 0);
    DiscountInfo receiptsDiscountInfo(const QList<Receipt> &receipts, int paidDiscount = 0) const
    {
        return receiptsDiscountInfo(m_discounts, receipts, paidDiscount);
    }

    // The one recompute every flow that changes an item, a price, a
    // quantity or a discount ends with, on a snapshot of open receipts and
    // their items: each live item's own discount applied again to its gross
    // (no receipt share taken off it first), then the receipt discount
    // (`receiptDiscount`, else what the receipts record) spread over them.
    // The figures follow from the rows alone, so a flow run again changes
    // nothing, and discounts given in either order come out the same.
    static OrderSnapshot recalcOpenDiscounts(const MathCoreService &math,
                                             const DiscountModel *discounts, OrderSnapshot snapshot,
                                             const DiscountInfo *receiptDiscount = nullptr);

    // What every flow that reads, spreads or removes the order's receipt
    // discount works on: the live, unpaid receipts of the content types,
    // their live items and those items' live recipe changes, with the
    // receipt discount the paid receipts of those types hold. A paid receipt
    // keeps its amounts, so it takes no part.
    static OrderSnapshot unpaidContent(LogicService *logic, const Order &order);
    // The receipt types whose content the flows load, spread a discount over
    // and save.
    static const QList<QString> &contentTypes();

protected:
    // Copies AppEnv's current order for this run; refuses the flow when no
    // order is selected.
    void takeCurrentOrder();
    const Order &currentOrder() const { return m_order; }

    // Writes and journals the order when it differs from the current one;
    // with `setSelected` it becomes the current order after the commit.
    void saveOrder(FlowFrame &frame, const Order &order, bool setSelected);
    void saveReceipts(FlowFrame &frame, const QList<Receipt> &receipts) const;
    void saveReceiptItems(FlowFrame &frame, const QList<ReceiptItem> &items) const;
    void saveRecipeChanges(FlowFrame &frame, const QList<ReceiptItemRecipeChange> &changes) const;
    // Written whole, no comparison.
    void saveKeg(FlowFrame &frame, const Keg &keg, bool skipJournal) const;
    void saveKegActions(FlowFrame &frame, const QList<KegAction> &actions, bool skipJournal) const;

    // The open content of the current order with `items` and `changes`
    // merged in by uuid, recomputed (recalcOpenDiscounts). A given item of a
    // receipt outside that content (a paid one) comes back as given.
    OrderSnapshot recalcOrderDiscounts(const QList<ReceiptItem> &items,
                                       const QList<ReceiptItemRecipeChange> &changes) const;
    // Marks the receipt deleted (in `receipts`, loading it when absent) when
    // no live item of `items` is on it; false when it keeps one, or when the
    // receipt is neither given nor stored, or stored deleted already.
    bool deleteEmptyReceipt(const QString &receiptUuid, qint64 now,
                            const QList<ReceiptItem> &items, QList<Receipt> &receipts) const;
    // The live recipe-change rows of `sourceUuid` moved to `item` and priced
    // for its quantity, with the sum of the priced rows' totals.
    QPair<QList<ReceiptItemRecipeChange>, int> recalcRecipeChanges(const ReceiptItem &item,
                                                                    const QString &sourceUuid) const;

    // The items of `items` that lie on an open receipt of the current order
    // (live, unpaid, of the content types), in order. What a flow changes
    // beside the items it names (N+1 partners) must lie on one: a paid
    // receipt's rows stay as they were paid.
    QList<ReceiptItem> onOpenReceipts(const QList<ReceiptItem> &items) const;

    // Which items of the current order a flow may take.
    enum class ItemScope {
        AnyReceipt, // the flow's own rules judge paid and deleted rows
        Unpaid,     // only items on a live, unpaid receipt: what was paid keeps its price
    };
    // The first step of every flow that takes item uuids, before it reads or
    // writes anything else: refuses the flow with `message` and "Позиция не
    // найдена" when a uuid names an item of another order, or, for
    // ItemScope::Unpaid, anything but an item on an open receipt of the
    // current order. Another order's items are never this flow's to change;
    // a uuid that names no item is left to the flow's own rules. Also names
    // `message` as the flow's refusal when a save is refused.
    void requireOrderItems(FlowFrame &frame, const QStringList &uuids, const QString &message,
                           ItemScope scope = ItemScope::AnyReceipt) const;

    // unpaidContent of this run's order.
    OrderSnapshot openContent() const { return unpaidContent(m_logic, m_order); }
    // Stored content of the current order (live receipts of the content
    // types, their live items, the live recipe changes of live items).
    QList<Receipt> storedReceipts() const;
    QList<ReceiptItem> storedItems() const;
    QList<ReceiptItemRecipeChange> storedRecipeChanges() const;

    // The base sums of the receipts that name no discount row, added up:
    // each holds its own part of a sum given over the order.
    static int receiptsBaseSum(const QList<Receipt> &receipts);
    // The uuids of an array argument; an element that is not a string gives
    // an empty text, which names no item.
    static QStringList texts(const QJsonArray &array);
    // `value` as an int column value; a value that is not finite or does not
    // fit refuses the flow with `message` and `description`.
    static int checkedInt(double value, const QString &message, const QString &description);
    // Takes the item's own discount off: its discount fields cleared, its
    // total the menu and recipe prices times the quantity less the receipt's
    // share, its price the total per unit.
    static void dropItemDiscount(ReceiptItem &item, qint64 now);

    DiscountModel *m_discounts; // not owned

private:
    Order m_order; // this run's copy of the current order
};
