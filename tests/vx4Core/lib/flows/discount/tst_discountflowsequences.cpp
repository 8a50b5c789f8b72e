#include "../receiptitem/itemflowenv.h"
#include "services/mathcore/mathcoreservice.h"
#include "testrunner.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <QTimer>
#include <QtTest>
#include <cmath>
#include <random>

namespace {
using SeedRows::values;

// The seed of the run; VX4_SEQUENCE_SEED replays another one, and
// VX4_SEQUENCE_COUNT runs more sequences (or fewer) than the default.
constexpr unsigned kDefaultSeed = 20261215;
constexpr int kDefaultSequences = 150;
constexpr int kStepsPerSequence = 5;

// What the sequence gave last as the order's receipt discount.
struct GivenDiscount
{
    enum Kind { None, Percent, Sum } kind = None;
    int value = 0; // hundredths of a percent, or money
};

struct ReceiptState
{
    QString uuid;
    QString type;
    bool paid = false;
    qint64 discount = 0;
    qint64 baseSum = 0;
    qint64 basePercent = 0;
    qint64 discountId = 0;
};

struct ItemState
{
    QString uuid;
    QString receipt;
    qint64 base = 0; // (menu_price + recipe_price) * quantity less the item discount
    qint64 gross = 0; // modifiers' whole amounts included
    qint64 modifiers = 0;
    qint64 itemDiscount = 0;
    qint64 receiptShare = 0;
    qint64 total = 0;
    qint64 baseSum = 0; // discount_base_sum
    double basePercent = 0.0; // discount_base_percent
    qint64 discountId = 0;
    double quantity = 0.0;
};

// The uuid of the N+1 reward row a sequence may start with.
QString rewardOf(int number)
{
    return QStringLiteral("s%1-rw").arg(number);
}

// Runs a flow and waits for its end in an event loop (a wait, not a bound:
// the guard only keeps a hung flow from hanging the program).
FlowResult runFlow(ItemFlowEnv &fx, const QString &key, const QJsonObject &args)
{
    std::unique_ptr<IFlow> flow(FlowFactory::create(key, &fx.env, fx.services, args));
    QFuture<QList<QJSValue>> future = flow->run();
    QFutureWatcher<QList<QJSValue>> watcher;
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    watcher.setFuture(future);
    if (!future.isFinished())
        loop.exec();
    if (!future.isFinished())
        return FlowResult::failure(QStringLiteral("timeout"), key);
    // Let the after-commit steps queued to this thread land.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    return FlowResult(future.result());
}

// An order's receipts as a fixed sequence seeds them: per receipt its type
// and its items as {"price", "quantity", "menu"}. Receipt r of sequence n is
// "s<n>-r<r>", its item i "s<n>-r<r>-i<i>".
struct SeedReceipt
{
    QString type;
    QJsonArray items;
};
using SeedLayout = QList<SeedReceipt>;

// One sequence of discount, quantity, price and payment steps over an order
// of mixed receipt types, its money checked after every step: random, or
// the steps of a script, each {"key", "args"} with "given" ("percent N",
// "sum N", "none") when it sets the order's receipt discount, or
// {"key": "pay", "receipt"}.
class Sequence
{
public:
    Sequence(ItemFlowEnv &fx, std::mt19937 &random, int number)
        : m_fx(fx), m_random(random), m_number(number),
          m_order(QStringLiteral("00000000-0000-4000-8000-%1").arg(number, 12, 10, QLatin1Char('0')))
    {
    }

    void script(const SeedLayout &layout, const QJsonArray &steps)
    {
        m_layout = layout;
        m_script = steps;
    }

    // An empty text when the order was seeded.
    QString seed()
    {
        static const QStringList types{"full", "advance", "pre_payment"};
        static const QList<int> prices{1, 99, 140, 500, 1000, 3333, 12345, 250000};
        static const QList<double> quantities{1.0, 1.0, 1.5, 2.0};
        if (!m_fx.seed("order", values({{"uuid", m_order}, {"shift_uuid", "s1"}})))
            return QStringLiteral("order not seeded");
        const bool scripted = !m_layout.isEmpty();
        const int receipts = scripted ? int(m_layout.size()) : pick(2, 3);
        int created = 0;
        for (int r = 0; r < receipts; ++r) {
            const QString receipt = QStringLiteral("s%1-r%2").arg(m_number).arg(r);
            const QString type = scripted ? m_layout.at(r).type : types.at(pick(0, 2));
            if (!m_fx.seed("receipt", values({{"uuid", receipt}, {"order_uuid", m_order}, {"type", type}})))
                return QStringLiteral("receipt not seeded");
            const int items = scripted ? int(m_layout.at(r).items.size()) : pick(1, 2);
            for (int i = 0; i < items; ++i) {
                const QJsonObject given = scripted ? m_layout.at(r).items.at(i).toObject() : QJsonObject();
                const int price = scripted ? given.value("price").toInt()
                                           : prices.at(pick(0, int(prices.size()) - 1));
                const double quantity = scripted ? given.value("quantity").toDouble(1.0)
                                                 : quantities.at(pick(0, int(quantities.size()) - 1));
                const int menu = scripted ? given.value("menu").toInt(1) : pick(1, 2);
                // Some single dishes carry a modifier of +200.
                const int modifier = scripted ? given.value("modifier").toInt()
                                              : (quantity == 1.0 && pick(0, 2) == 0 ? 200 : 0);
                const int total = int(std::trunc(price * quantity)) + modifier;
                const QString uuid = QStringLiteral("s%1-r%2-i%3").arg(m_number).arg(r).arg(i);
                if (!m_fx.seed("receipt_item",
                               values({{"uuid", uuid}, {"receipt_uuid", receipt}, {"menu_id", menu},
                                       {"quantity", quantity}, {"menu_price", price},
                                       {"price", price + modifier}, {"total", total},
                                       {"discount_amount", 0}, {"discount_receipt", 0},
                                       {"is_recipe_change", modifier != 0},
                                       {"created_at", ++created}, {"updated_at", 1}})))
                    return QStringLiteral("item not seeded");
                if (modifier != 0
                    && !m_fx.seed("receipt_item_recipe_change",
                                  values({{"uuid", uuid + "-ch"}, {"receipt_item_uuid", uuid},
                                          {"recipe_change_to_id", 1},
                                          {"quantity", 1.0}, {"price", modifier}, {"base_price", modifier},
                                          {"total", modifier}, {"discount_amount", 0},
                                          {"discount_receipt_amount", 0}, {"created_at", 1},
                                          {"updated_at", 1}})))
                    return QStringLiteral("modifier not seeded");
            }
        }
        // Some orders hold an N+1 reward (90 % off, so 100 of 1000 to pay).
        if (!scripted && pick(0, 2) == 0
            && !m_fx.seed("receipt_item",
                          values({{"uuid", rewardOf(m_number)}, {"receipt_uuid", QStringLiteral("s%1-r0").arg(m_number)},
                                  {"menu_id", 3}, {"quantity", 1.0}, {"menu_price", 1000}, {"price", 100},
                                  {"total", 100}, {"discount_amount", 900}, {"discount_receipt", 0},
                                  {"discount_id", 6}, {"created_at", ++created}, {"updated_at", 1}})))
            return QStringLiteral("reward not seeded");
        m_fx.select(m_order);
        return {};
    }

    // Runs the steps; an empty text when every check held, else what broke.
    QString run()
    {
        load();
        m_journalled = lastJournalRow();
        const int steps = m_layout.isEmpty() ? kStepsPerSequence : int(m_script.size());
        for (int step = 0; step < steps; ++step) {
            // Most sequences start with a receipt discount to work on.
            const QString done = !m_layout.isEmpty() ? scripted(m_script.at(step).toObject())
                : step == 0                          ? receiptDiscount()
                                                     : randomStep();
            m_log << done;
            const QString broken = check();
            if (!broken.isEmpty())
                return QStringLiteral("sequence %1, after %2: %3").arg(m_number).arg(m_log.join(" > "), broken);
        }
        return {};
    }

private:
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }

    QString scripted(const QJsonObject &step)
    {
        const QString key = step.value("key").toString();
        if (key == QLatin1String("pay"))
            return pay(step.value("receipt").toString());
        if (key == QLatin1String("undo_discount_receipt"))
            return undoReceiptDiscount();
        // A dish added again is a second dish: not a repeat.
        const QString done = flow(key, step.value("args").toObject(), key,
                                  key != QLatin1String("create_receipt_item"));
        const QStringList given = step.value("given").toString().split(QLatin1Char(' '));
        if (given.first() == QLatin1String("percent"))
            return this->given(done, {GivenDiscount::Percent, given.value(1).toInt()});
        if (given.first() == QLatin1String("sum"))
            return this->given(done, {GivenDiscount::Sum, given.value(1).toInt()});
        return done;
    }

    QString randomStep()
    {
        switch (pick(0, 18)) {
        case 17:
            return modifierQuantity();
        case 18:
            return dishQuantity();
        case 13:
            return writeOffEverything();
        case 14:
            return dish();
        case 15:
            return itemSumAboveDish();
        case 16:
            return client(QStringLiteral("cl0"));
        case 10:
            return client();
        case 11:
            return barDish();
        case 12:
            return rewardPrice();
        case 0:
        case 1:
            return receiptDiscount();
        case 2:
            return undoReceiptDiscount();
        case 3:
            return itemDiscount();
        case 4:
            return flowOnItem("undo_discount_item", {});
        case 5:
            return raiseQuantity();
        case 6:
            return flowOnItem("down_receipt_item_qty", {{"qty", 0}});
        case 7: {
            // A price of 0 (or an item discount of all of it) leaves an item
            // nothing to take a receipt discount on.
            static const QList<int> prices{0, 0, 1, 140, 400, 600, 12345};
            int value = prices.at(pick(0, int(prices.size()) - 1));
            const QString item = openItem();
            // One item, or every open item at once. A whole N+1 reward costs
            // 100 by the promotion's own rule: no price gives it a base below 6.
            QJsonArray items{item};
            if (pick(0, 1) == 1) {
                items = {};
                for (const ItemState &open : std::as_const(m_items)) {
                    if (!isPaid(open.receipt) && (value >= 6 || open.discountId != 6))
                        items.append(open.uuid);
                }
            } else if (value > 0 && value < 6 && isReward(item)) {
                value = 140;
            }
            return flow(QStringLiteral("change_free_price_item"),
                        {{"uuid", item}, {"value", value}, {"uuids_array", items}},
                        QStringLiteral("price %1 on %2 item(s)").arg(value).arg(items.size()));
        }
        default:
            return pay();
        }
    }

    QString receiptDiscount()
    {
        static const QList<int> percents{10, 34, 100};
        static const QList<int> sums{1, 150, 300, 5000};
        switch (pick(0, 3)) {
        case 0:
            return given(flow(QStringLiteral("change_discount_receipt"), {{"id", 3}}, "ready 10 %"),
                         {GivenDiscount::Percent, 1000});
        case 1:
            return given(flow(QStringLiteral("change_discount_receipt"), {{"id", 4}}, "ready sum 300"),
                         {GivenDiscount::Sum, 300});
        case 2: {
            const int percent = percents.at(pick(0, int(percents.size()) - 1));
            return given(flow(QStringLiteral("change_free_discount_receipt"),
                              {{"type", "percent"}, {"value", percent}},
                              QStringLiteral("free %1 %").arg(percent)),
                         {GivenDiscount::Percent, percent * 100});
        }
        default: {
            const int sum = sums.at(pick(0, int(sums.size()) - 1));
            return given(flow(QStringLiteral("change_free_discount_receipt"), {{"type", "sum"}, {"value", sum}},
                              QStringLiteral("free sum %1").arg(sum)),
                         {GivenDiscount::Sum, sum});
        }
        }
    }

    QString undoReceiptDiscount()
    {
        // Whether the open receipts hold a discount to take back.
        const bool held = (m_given.kind == GivenDiscount::Percent && m_given.value != 0)
            || (m_given.kind == GivenDiscount::Sum && m_given.value > paidKeeps());
        const bool anyOpen = std::any_of(m_receipts.cbegin(), m_receipts.cend(),
                                         [](const ReceiptState &r) { return !r.paid; });
        const FlowResult result = runFlow(m_fx, QStringLiteral("undo_discount_receipt"), {});
        repeat(QStringLiteral("undo_discount_receipt"), {}, QStringLiteral("undo receipt"));
        if (!result.isFailure()) {
            m_given = {};
            m_paidSinceSpread = false;
            return QStringLiteral("undo receipt");
        }
        if (held && anyOpen && result.second() == QStringLiteral("Скидка отсутствует"))
            m_failure = QStringLiteral("the undo was refused while the discount is given");
        return failed(QStringLiteral("undo receipt"), result);
    }

    QString itemDiscount()
    {
        const QString item = openItem();
        const QJsonArray uuids{item};
        switch (pick(0, 4)) {
        case 4:
            return flow(QStringLiteral("change_free_discount_receipt_item"),
                        {{"type", "percent"}, {"value", 100}, {"uuids_array", uuids}}, "item free 100 %");
        case 0:
            return flow(QStringLiteral("change_discount_receipt_item"), {{"id", 3}, {"uuids_array", uuids}},
                        "item ready 10 %");
        case 1:
            return flow(QStringLiteral("change_discount_receipt_item"), {{"id", 4}, {"uuids_array", uuids}},
                        "item ready sum 300");
        case 2:
            return flow(QStringLiteral("change_free_discount_receipt_item"),
                        {{"type", "percent"}, {"value", 39}, {"uuids_array", uuids}}, "item free 39 %");
        default:
            return flow(QStringLiteral("change_free_discount_receipt_item"),
                        {{"type", "sum"}, {"value", 140}, {"uuids_array", uuids}}, "item free sum 140");
        }
    }

    // The client's percent becomes the order's receipt discount, whatever
    // was given before: cl1's 10 %, or cl0's 0 %.
    QString client(const QString &uuid = QStringLiteral("cl1"))
    {
        const bool gives = uuid == QLatin1String("cl1");
        m_client = gives;
        // The flow writes the order's header each time it runs, as it does
        // for a table or a comment: a repeat may journal that row alone.
        m_headerRewritten = true;
        const QString done = flow(QStringLiteral("change_parameters_order_flow"),
                                  {{"order_uuid", m_order}, {"client_uuid", uuid}},
                                  gives ? QStringLiteral("client 10 %") : QStringLiteral("client 0 %"));
        m_headerRewritten = false;
        return given(done, {GivenDiscount::Percent, gives ? 1000 : 0});
    }

    // A modifier +200 on a dish set to another number of steps (none: the
    // list sent without it), or given to a dish that had none.
    QString modifierQuantity()
    {
        // A dish of a whole quantity: the flow prices one of a fractional
        // quantity up to the next kopeck, which these figures leave out.
        // None open: a made-up uuid, which the flow refuses.
        QStringList whole;
        for (const ItemState &open : std::as_const(m_items)) {
            if (!isPaid(open.receipt) && open.quantity == std::trunc(open.quantity))
                whole << open.uuid;
        }
        const QString item =
            whole.isEmpty() ? QStringLiteral("no-such-item") : whole.at(pick(0, int(whole.size()) - 1));
        const int quantity = pick(0, 3);
        QJsonArray entries;
        if (quantity != 0)
            entries.append(QJsonObject{{"recipeChangeToId", 1}, {"qty", quantity}, {"price", 200}});
        const bool paidSinceSpread = m_paidSinceSpread;
        const qint64 journalled = lastJournalRow();
        const QString done =
            flow(QStringLiteral("change_receipt_item_recipe"),
                 {{"receipt_item_uuid", item}, {"mod_items", QJsonObject{{"modItems", entries}}}},
                 QStringLiteral("modifier x%1 on %2").arg(quantity).arg(item));
        // The modifiers as they were: the flow writes nothing and spreads
        // nothing anew.
        if (lastJournalRow() == journalled)
            m_paidSinceSpread = paidSinceSpread;
        return done;
    }

    // A dish's quantity set anew: its row replaced, its modifiers moved to
    // the new row and priced afresh.
    QString dishQuantity()
    {
        static const QList<double> quantities{0.5, 1.0, 2.0};
        const double quantity = quantities.at(pick(0, int(quantities.size()) - 1));
        const QString item = openItem();
        // Run again, the request names the row it wrote off and is refused.
        return flow(QStringLiteral("change_receipt_item_bulk_qty"), {{"uuid", item}, {"qty", quantity}},
                    QStringLiteral("quantity %1 on %2").arg(quantity).arg(item));
    }

    // Every open item written off, one flow each: their receipts are
    // deleted, and the order keeps its receipt discount for what comes.
    QString writeOffEverything()
    {
        QStringList open;
        for (const ItemState &item : std::as_const(m_items)) {
            if (!isPaid(item.receipt))
                open << item.uuid;
        }
        for (const QString &item : std::as_const(open)) {
            flow(QStringLiteral("down_receipt_item_qty"), {{"qty", 0}, {"uuids_array", QJsonArray{item}}},
                 QStringLiteral("write-off of ") + item);
            if (!m_failure.isEmpty())
                break;
        }
        return QStringLiteral("write-off of all %1 open item(s)").arg(open.size());
    }

    // A dish of the house: on the open full receipt, else on the one it
    // revives or opens.
    QString dish()
    {
        const bool anyOpen = std::any_of(m_receipts.cbegin(), m_receipts.cend(),
                                         [](const ReceiptState &r) { return !r.paid; });
        const int menu = pick(1, 2);
        const QString done = flow(QStringLiteral("create_receipt_item"), {{"id", menu}, {"qty", 1}},
                                  QStringLiteral("dish of menu %1").arg(menu), false);
        if (!done.contains(QLatin1String("(refused")) && !anyOpen && m_client
            && m_given.kind == GivenDiscount::None)
            m_given = {GivenDiscount::Percent, 1000};
        return done;
    }

    // An item sum above what a dish with a modifier costs.
    QString itemSumAboveDish()
    {
        QString item = openItem();
        for (const ItemState &open : std::as_const(m_items)) {
            if (open.modifiers != 0 && !isPaid(open.receipt))
                item = open.uuid;
        }
        qint64 gross = 0;
        for (const ItemState &open : std::as_const(m_items)) {
            if (open.uuid == item)
                gross = open.gross;
        }
        const int sum = int(std::min<qint64>(gross + 1800, 1000000));
        return flow(QStringLiteral("change_free_discount_receipt_item"),
                    {{"type", "sum"}, {"value", sum}, {"uuids_array", QJsonArray{item}}},
                    QStringLiteral("item sum %1 on %2").arg(sum).arg(item));
    }

    // A dish of the bar, another legal entity: the first opens a receipt.
    QString barDish()
    {
        const bool anyOpen = std::any_of(m_receipts.cbegin(), m_receipts.cend(),
                                         [](const ReceiptState &r) { return !r.paid; });
        const QString done = flow(QStringLiteral("create_receipt_item"), {{"id", 5}, {"qty", 1}},
                                  QStringLiteral("bar dish"), false);
        // An order's first open receipt takes its client's percent unasked.
        if (!done.contains(QLatin1String("(refused")) && !anyOpen && m_client
            && m_given.kind == GivenDiscount::None)
            m_given = {GivenDiscount::Percent, 1000};
        return done;
    }

    QString rewardPrice()
    {
        const QString reward = rewardOf(m_number);
        if (!isReward(reward) || isPaid(itemReceipt(reward)))
            return itemDiscount();
        static const QList<int> prices{0, 140, 2000};
        const int value = prices.at(pick(0, int(prices.size()) - 1));
        return flow(QStringLiteral("change_free_price_item"),
                    {{"uuid", reward}, {"value", value}, {"uuids_array", QJsonArray{reward}}},
                    QStringLiteral("reward price %1").arg(value));
    }

    bool isReward(const QString &uuid) const
    {
        return std::any_of(m_items.cbegin(), m_items.cend(), [&uuid](const ItemState &item) {
            return item.uuid == uuid && item.discountId == 6;
        });
    }

    QString itemReceipt(const QString &uuid) const
    {
        for (const ItemState &item : m_items) {
            if (item.uuid == uuid)
                return item.receipt;
        }
        return {};
    }

    QString raiseQuantity()
    {
        const QString item = openItem();
        // Each run adds a unit: a second one is a step of its own.
        return flow(QStringLiteral("up_receipt_item_qty"), {{"qty", 2}, {"uuids_array", QJsonArray{item}}},
                    QStringLiteral("quantity up"), false);
    }

    QString flowOnItem(const char *key, QJsonObject args)
    {
        args.insert(QStringLiteral("uuids_array"), QJsonArray{openItem()});
        return flow(QString::fromLatin1(key), args, QString::fromLatin1(key));
    }

    // Pays an open receipt as a payment would: the row alone, outside the flows.
    QString pay(QString uuid = QString())
    {
        QStringList open;
        for (const ReceiptState &receipt : std::as_const(m_receipts)) {
            if (!receipt.paid)
                open << receipt.uuid;
        }
        if (open.isEmpty())
            return QStringLiteral("pay (nothing open)");
        if (uuid.isEmpty())
            uuid = open.at(pick(0, int(open.size()) - 1));
        // The part of a free sum that the items had no base for is recorded
        // on one open receipt; paid, that receipt takes it out of the sum.
        for (const ReceiptState &receipt : std::as_const(m_receipts)) {
            if (receipt.uuid == uuid && m_given.kind == GivenDiscount::Sum && receipt.discountId == 0
                && receipt.baseSum > receipt.discount)
                m_given.value -= int(receipt.baseSum - receipt.discount);
        }
        QSqlQuery query(m_fx.db.db());
        query.prepare(QStringLiteral("UPDATE receipt SET is_paid = 1 WHERE uuid = ?"));
        query.addBindValue(uuid);
        if (!query.exec())
            m_failure = QStringLiteral("could not pay ") + uuid;
        m_paidSinceSpread = true;
        m_paidRows.insert(uuid, paidRows(uuid));
        m_paidSince.insert(uuid, m_fx.scalar(QStringLiteral("SELECT COALESCE(MAX(id), 0) FROM sync")).toLongLong());
        return QStringLiteral("pay ") + uuid;
    }

    // A live item of an open receipt, or a made-up uuid when none is left.
    QString openItem()
    {
        QStringList open;
        for (const ItemState &item : std::as_const(m_items)) {
            if (!isPaid(item.receipt))
                open << item.uuid;
        }
        return open.isEmpty() ? QStringLiteral("no-such-item") : open.at(pick(0, int(open.size()) - 1));
    }

    QString flow(const QString &key, const QJsonObject &args, const QString &name, bool again = true)
    {
        const QMap<QString, QString> rows = m_fx.contentRows();
        const qint64 journalled = lastJournalRow();
        const FlowResult result = runFlow(m_fx, key, args);
        // One journal row per row the flow changed, none for another.
        const QString uneven =
            m_fx.unevenJournal(rows, journalled, m_headerRewritten ? QStringLiteral("order") : QString());
        if (!uneven.isEmpty() && m_failure.isEmpty())
            m_failure = name + QStringLiteral(": ") + uneven;
        if (again)
            repeat(key, args, name);
        if (result.isFailure())
            return failed(name, result);
        m_paidSinceSpread = false;
        return name;
    }

    // Runs the flow again: it must change no figure and write no row.
    void repeat(const QString &key, const QJsonObject &args, const QString &name)
    {
        const QStringList before = figures();
        const qint64 journalled = lastJournalRow();
        runFlow(m_fx, key, args);
        const QStringList after = figures();
        const QString rows = QStringLiteral("SELECT COUNT(*) FROM sync WHERE id > %1%2")
                                 .arg(journalled)
                                 .arg(m_headerRewritten ? QStringLiteral(" AND name != 'order'") : QString());
        const qint64 written = m_fx.scalar(rows).toLongLong();
        if (after != before) {
            QStringList changed;
            for (const QString &row : after) {
                if (!before.contains(row))
                    changed << row;
            }
            if (m_failure.isEmpty())
                m_failure = name + QStringLiteral(" run again changed ") + changed.join(QStringLiteral(", "));
        } else if (written != 0 && m_failure.isEmpty()) {
            m_failure = name + QStringLiteral(" run again wrote %1 journal row(s)").arg(written);
        }
    }

    // Every money figure of the order's rows.
    QStringList figures() const
    {
        const QString ofOrder = QStringLiteral("order_uuid = '%1'").arg(m_order);
        return m_fx.rows(QStringLiteral("receipt_item"),
                         QStringLiteral("price, total, quantity, discount_amount, discount_receipt, "
                                        "discount_base_sum, discount_base_percent, discount_id, deleted_at"),
                         QStringLiteral("receipt_uuid IN (SELECT uuid FROM receipt WHERE %1)").arg(ofOrder))
            + m_fx.rows(QStringLiteral("receipt"),
                        QStringLiteral("discount_amount, discount_base_sum, discount_base_percent, "
                                       "discount_id, is_paid, deleted_at"),
                        ofOrder)
            + m_fx.rows(QStringLiteral("`order`"),
                        QStringLiteral("discount_base_sum, discount_base_percent, discount_id, client_uuid"),
                        QStringLiteral("uuid = '%1'").arg(m_order));
    }

    // A refusal the order's state explains is a step like another; any
    // other failure breaks the sequence.
    QString failed(const QString &name, const FlowResult &result)
    {
        static const QStringList expected{
            QStringLiteral("Заказ частично оплачен"), QStringLiteral("Скидка отсутствует"),
            QStringLiteral("Позиция не найдена"), QStringLiteral("Невалидная позиция")};
        if (!expected.contains(result.second()))
            m_failure = name + QStringLiteral(" failed: ") + result.first() + " / " + result.second();
        return name + QStringLiteral(" (refused: ") + result.second() + ")";
    }

    QString given(const QString &done, GivenDiscount discount)
    {
        if (!done.contains(QLatin1String("(refused")))
            m_given = discount;
        return done;
    }

    bool isPaid(const QString &receipt) const
    {
        for (const ReceiptState &r : m_receipts) {
            if (r.uuid == receipt)
                return r.paid;
        }
        return true; // a deleted receipt is nobody's to change
    }

    qint64 paidKeeps() const
    {
        qint64 kept = 0;
        for (const ReceiptState &receipt : m_receipts) {
            if (receipt.paid)
                kept += receipt.discount;
        }
        return kept;
    }

    QStringList paidRows(const QString &receipt) const
    {
        return m_fx.rows(QStringLiteral("receipt"), QStringLiteral("*"), "uuid = '" + receipt + "'")
            + m_fx.rows(QStringLiteral("receipt_item"), QStringLiteral("*"), "receipt_uuid = '" + receipt + "'");
    }

    void load()
    {
        m_receipts.clear();
        m_items.clear();
        QSqlQuery receipts(m_fx.db.db());
        receipts.prepare(QStringLiteral(
            "SELECT uuid, type, is_paid, COALESCE(discount_amount, 0), COALESCE(discount_base_sum, 0), "
            "COALESCE(discount_base_percent, 0), COALESCE(discount_id, 0) FROM receipt "
            "WHERE order_uuid = ? AND COALESCE(deleted_at, 0) = 0 ORDER BY uuid"));
        receipts.addBindValue(m_order);
        receipts.exec();
        while (receipts.next()) {
            m_receipts.append({receipts.value(0).toString(), receipts.value(1).toString(),
                               receipts.value(2).toBool(), receipts.value(3).toLongLong(),
                               receipts.value(4).toLongLong(), receipts.value(5).toLongLong(),
                               receipts.value(6).toLongLong()});
        }
        QSqlQuery items(m_fx.db.db());
        items.prepare(QStringLiteral(
            "SELECT ri.uuid, ri.receipt_uuid, COALESCE(ri.menu_price, 0), COALESCE(ri.recipe_price, 0), "
            "ri.quantity, COALESCE(ri.discount_amount, 0), COALESCE(ri.discount_receipt, 0), "
            "COALESCE(ri.total, 0), COALESCE(ri.discount_base_sum, 0), "
            "COALESCE(ri.discount_base_percent, 0), COALESCE(ri.discount_id, 0), COALESCE(("
            "  SELECT SUM(c.total + COALESCE(c.discount_amount, 0) + COALESCE(c.discount_receipt_amount, 0))"
            "  FROM receipt_item_recipe_change c WHERE c.receipt_item_uuid = ri.uuid"
            "  AND COALESCE(c.deleted_at, 0) = 0 AND NOT COALESCE(c.is_removed, 0)), 0) "
            "FROM receipt_item ri JOIN receipt r ON r.uuid = ri.receipt_uuid "
            "WHERE r.order_uuid = ? AND COALESCE(r.deleted_at, 0) = 0 AND COALESCE(ri.deleted_at, 0) = 0 "
            "ORDER BY ri.uuid"));
        items.addBindValue(m_order);
        items.exec();
        while (items.next()) {
            ItemState item;
            item.uuid = items.value(0).toString();
            item.receipt = items.value(1).toString();
            item.gross = qint64((items.value(2).toDouble() + items.value(3).toDouble())
                                * items.value(4).toDouble());
            item.itemDiscount = items.value(5).toLongLong();
            item.receiptShare = items.value(6).toLongLong();
            item.total = items.value(7).toLongLong();
            item.baseSum = items.value(8).toLongLong();
            item.basePercent = items.value(9).toDouble();
            item.discountId = items.value(10).toLongLong();
            item.quantity = items.value(4).toDouble();
            item.modifiers = items.value(11).toLongLong();
            item.gross += item.modifiers;
            item.base = item.gross - item.itemDiscount;
            m_items.append(item);
        }
    }

    qint64 lastJournalRow() const
    {
        return m_fx.scalar(QStringLiteral("SELECT COALESCE(MAX(id), 0) FROM sync")).toLongLong();
    }

    // No amount below 0 in a row, nor in what the step journalled; no item
    // discount above what the item costs.
    QString negative()
    {
        for (const ItemState &item : std::as_const(m_items)) {
            if (item.itemDiscount < 0 || item.receiptShare < 0 || item.total < 0 || item.baseSum < 0)
                return QStringLiteral("item %1 has a figure below 0: item discount %2, share %3, "
                                      "total %4, base sum %5")
                    .arg(item.uuid).arg(item.itemDiscount).arg(item.receiptShare).arg(item.total)
                    .arg(item.baseSum);
            if (item.itemDiscount > item.gross)
                return QStringLiteral("item %1 has an item discount of %2 on a gross of %3")
                    .arg(item.uuid).arg(item.itemDiscount).arg(item.gross);
        }
        for (const ReceiptState &receipt : std::as_const(m_receipts)) {
            if (receipt.discount < 0 || receipt.baseSum < 0)
                return QStringLiteral("receipt %1 holds %2|%3").arg(receipt.uuid).arg(receipt.discount)
                    .arg(receipt.baseSum);
        }
        QSqlQuery modifiers(m_fx.db.db());
        modifiers.prepare(QStringLiteral(
            "SELECT c.uuid, c.total, c.price, c.discount_amount, c.discount_receipt_amount "
            "FROM receipt_item_recipe_change c JOIN receipt_item ri ON ri.uuid = c.receipt_item_uuid "
            "JOIN receipt r ON r.uuid = ri.receipt_uuid WHERE r.order_uuid = ?"));
        modifiers.addBindValue(m_order);
        modifiers.exec();
        while (modifiers.next()) {
            for (int i = 1; i <= 4; ++i) {
                if (modifiers.value(i).toLongLong() < 0)
                    return QStringLiteral("modifier %1 is below 0: total %2, price %3, discount %4, "
                                          "share %5")
                        .arg(modifiers.value(0).toString(), modifiers.value(1).toString(),
                             modifiers.value(2).toString(), modifiers.value(3).toString(),
                             modifiers.value(4).toString());
            }
        }
        static const QStringList amounts{"discount_receipt", "discount_amount", "discount_base_sum",
                                         "total", "discount_receipt_amount", "price"};
        QSqlQuery journal(m_fx.db.db());
        journal.prepare(QStringLiteral("SELECT name, entity_uuid, body FROM sync WHERE id > ?"));
        journal.addBindValue(m_journalled);
        journal.exec();
        while (journal.next()) {
            const QJsonObject body = QJsonDocument::fromJson(journal.value(2).toByteArray()).object();
            for (const QString &amount : amounts) {
                if (body.value(amount).toDouble() < 0)
                    return QStringLiteral("%1 %2 was journalled with %3 %4")
                        .arg(journal.value(0).toString(), journal.value(1).toString(), amount)
                        .arg(body.value(amount).toDouble());
            }
        }
        m_journalled = lastJournalRow();
        return {};
    }

    // What the discount an item records gives on its gross (every menu
    // here allows 100 %): discount 3 is 10 %, 4 a sum of 300, 6 the N+1 90 %.
    static qint64 ownDiscount(const ItemState &item)
    {
        double percent = 0.0;
        qint64 sum = 0;
        if (item.discountId == 3)
            percent = 1000;
        else if (item.discountId == 4)
            sum = 300;
        else if (item.discountId == 6)
            percent = 9000;
        else if (item.basePercent != 0.0)
            percent = item.basePercent;
        else
            sum = item.baseSum;
        const qint64 gross = std::max<qint64>(item.gross, 0);
        const qint64 own = percent != 0.0 ? percentRoundHalfUp(percent / 100.0, int(gross)) : sum;
        return std::clamp<qint64>(own, 0, gross);
    }

    QString check()
    {
        if (!m_failure.isEmpty())
            return m_failure;
        load();
        const bool anyOpen = std::any_of(m_receipts.cbegin(), m_receipts.cend(),
                                         [](const ReceiptState &r) { return !r.paid; });
        const QString below = negative();
        if (!below.isEmpty())
            return below;
        const QString modifier = m_fx.brokenModifier(m_order);
        if (!modifier.isEmpty())
            return modifier;
        qint64 openHeld = 0;
        qint64 openBase = 0;
        qint64 held = 0;
        for (const ReceiptState &receipt : std::as_const(m_receipts)) {
            held += receipt.discount;
            if (receipt.paid)
                continue;
            openHeld += receipt.discount;
            qint64 shares = 0;
            for (const ItemState &item : std::as_const(m_items)) {
                if (item.receipt == receipt.uuid)
                    shares += item.receiptShare;
            }
            if (shares != receipt.discount)
                return QStringLiteral("receipt %1 holds %2, its items' shares %3")
                    .arg(receipt.uuid).arg(receipt.discount).arg(shares);
        }
        for (const ItemState &item : std::as_const(m_items)) {
            if (isPaid(item.receipt))
                continue;
            const qint64 own = ownDiscount(item);
            if (item.itemDiscount != own)
                return QStringLiteral("item %1 holds an item discount of %2, its discount gives %3 "
                                      "on its gross %4")
                    .arg(item.uuid).arg(item.itemDiscount).arg(own).arg(item.gross);
            openBase += std::max<qint64>(item.base, 0);
            const qint64 total = item.base - item.receiptShare;
            if (item.total != total)
                return QStringLiteral("item %1 costs %2, not %3 (gross %4, item discount %5, receipt share %6)")
                    .arg(item.uuid).arg(item.total).arg(total).arg(item.gross).arg(item.itemDiscount)
                    .arg(item.receiptShare);
        }

        const qint64 kept = paidKeeps();
        QSqlQuery order(m_fx.db.db());
        order.prepare(QStringLiteral("SELECT COALESCE(discount_base_sum, 0), COALESCE(discount_base_percent, 0) "
                                     "FROM `order` WHERE uuid = ?"));
        order.addBindValue(m_order);
        order.exec();
        order.next();
        const qint64 orderSum = order.value(0).toLongLong();
        const qint64 orderPercent = order.value(1).toLongLong();
        if (orderSum < 0)
            return QStringLiteral("the order's base sum is %1").arg(orderSum);

        qint64 expected = 0;
        switch (m_given.kind) {
        case GivenDiscount::None:
            if (orderSum != kept || orderPercent != 0)
                return QStringLiteral("the order says %1|%2 with no discount, the paid receipts keep %3")
                    .arg(orderSum).arg(orderPercent).arg(kept);
            break;
        case GivenDiscount::Sum: {
            const qint64 rest = std::max<qint64>(m_given.value - kept, 0);
            expected = std::min(rest, openBase);
            if (openHeld > rest)
                return QStringLiteral("the open receipts hold %1 of a sum whose rest is %2")
                    .arg(openHeld).arg(rest);
            // With no open receipt the order alone records the sum given,
            // for the receipt the next dish opens (a payment of the last
            // one leaves what the receipts hold).
            const bool recorded = orderSum == held
                || (!anyOpen && orderSum == std::max<qint64>(m_given.value, kept));
            if (!recorded || orderPercent != 0)
                return QStringLiteral("the order says %1|%2, its receipts hold %3, the sum given is %4")
                    .arg(orderSum).arg(orderPercent).arg(held).arg(m_given.value);
            break;
        }
        case GivenDiscount::Percent:
            expected = percentRoundHalfUp(m_given.value / 100.0, int(openBase));
            if (orderPercent != m_given.value)
                return QStringLiteral("the order says %1 (hundredths of a percent), given %2").arg(orderPercent).arg(m_given.value);
            break;
        }
        // A percent is rounded over the whole base, the units left over by
        // the rounding going to the oldest items; a payment takes its
        // receipt's items out of that base without a new spread.
        qint64 rounding = 0;
        if (m_given.kind == GivenDiscount::Percent && m_paidSinceSpread) {
            for (const ItemState &item : std::as_const(m_items))
                rounding += isPaid(item.receipt) ? 0 : 1;
        }
        if (std::abs(openHeld - expected) > rounding)
            return QStringLiteral("the open receipts hold %1 of a discount worth %2 on them (base %3)")
                .arg(openHeld).arg(expected).arg(openBase);

        for (auto it = m_paidRows.cbegin(); it != m_paidRows.cend(); ++it) {
            if (paidRows(it.key()) != it.value())
                return QStringLiteral("the paid receipt %1 changed").arg(it.key());
            const QString items = QStringLiteral("SELECT uuid FROM receipt_item WHERE receipt_uuid = '%1'").arg(it.key());
            const int journalled = m_fx.scalar(QStringLiteral("SELECT COUNT(*) FROM sync WHERE id > %1 AND "
                                                              "(entity_uuid = '%2' OR entity_uuid IN (%3))")
                                                   .arg(m_paidSince.value(it.key()))
                                                   .arg(it.key(), items))
                                      .toInt();
            if (journalled != 0)
                return QStringLiteral("the paid receipt %1 was journalled").arg(it.key());
        }
        return {};
    }

    ItemFlowEnv &m_fx;
    std::mt19937 &m_random;
    const int m_number;
    const QString m_order;
    GivenDiscount m_given;
    QList<ReceiptState> m_receipts;
    QList<ItemState> m_items;
    QMap<QString, QStringList> m_paidRows;
    QMap<QString, qint64> m_paidSince;
    QStringList m_log;
    QString m_failure;
    SeedLayout m_layout;
    QJsonArray m_script;
    qint64 m_journalled = 0; // the last journal row checked
    bool m_paidSinceSpread = false; // a receipt was paid after the last flow that spread the discount
    bool m_client = false; // the client with a 10 % discount is pinned
    bool m_headerRewritten = false; // the step rewrites the order's header each run
};
}

Q_DECLARE_METATYPE(SeedLayout)

// Random sequences of the discount, quantity, modifier, price and payment
// steps over orders of full, advance and pre-payment receipts, and fixed ones
// that went wrong once. After every step: no amount below 0 is stored or
// journalled, no item discount is above the item's price, each open receipt
// holds what its items' receipt shares add up to, each open item costs its
// price less its item discount and its share (its modifiers counted in its
// gross, no modifier row below 0, each adding up to its price × quantity
// with the parts of a discount it holds), the item discount is what the discount the item
// records gives on its gross, every flow journals each row it changed once
// and no other, every flow run a second time changes no figure and writes no
// journal row, the open receipts hold the discount
// given (the rest of a sum after what the paid receipts keep, as far as the
// items have a base, never more; a percent of their base, each item's base
// counting as at least 0), the order says it, and a paid receipt and its
// items stay as they were paid and are not journalled.
class TestDiscountFlowSequences : public QObject
{
    Q_OBJECT

    // Menus 1 (1000) and 2 (500), 3 (1000, the N+1 reward's) and 5 (1000, the
    // bar's, another legal entity); discounts 3 (10 %), 4 (a sum of 300), 6
    // (the N+1 promotion, 90 %), 7 (client cl1's 10 %) and 8 (client cl0's 0 %);
    // alternative 1, the modifiers' "add" change.
    static bool seedPoint(ItemFlowEnv &fx)
    {
        return fx.isReady()
            && fx.seed("menu", values({{"id", 1}, {"uuid", "m1"}, {"price", 1000}, {"max_discount_percent", 100.0}}))
            && fx.seed("menu", values({{"id", 2}, {"uuid", "m2"}, {"price", 500}, {"max_discount_percent", 100.0}}))
            && fx.seed("discount", values({{"id", 3}, {"uuid", "d3"}, {"percent", 1000}}))
            && fx.seed("discount", values({{"id", 4}, {"uuid", "d4"}, {"calc_type", "sum"}, {"sum", 300}}))
            && fx.seed("menu", values({{"id", 3}, {"uuid", "m3"}, {"price", 1000}, {"max_discount_percent", 100.0}}))
            && fx.seed("menu", values({{"id", 5}, {"uuid", "m5"}, {"price", 1000}, {"max_discount_percent", 100.0},
                                       {"legal_entity_uuid", "bar"}}))
            && fx.seed("discount", values({{"id", 6}, {"uuid", "d6"}, {"percent", 9000}, {"type", "n_plus_one"},
                                           {"n_plus_one_quantity", 2}}))
            && fx.seed("discount", values({{"id", 7}, {"uuid", "d7"}, {"percent", 1000}, {"type", "client_simple"}}))
            && fx.seed("client", values({{"uuid", "cl1"}, {"discount_id", 7}}))
            && fx.seed("discount", values({{"id", 8}, {"uuid", "d8"}, {"percent", 0}, {"type", "client_simple"}}))
            && fx.seed("client", values({{"uuid", "cl0"}, {"discount_id", 8}}))
            && fx.seed("recipe_change", values({{"id", 1}, {"type", "add"}}))
            && fx.seed("recipe_change_to", values({{"id", 1}, {"recipe_change_id", 1}}))
            && fx.loadModels();
    }

    static QJsonObject item(int price, double quantity = 1.0, int menu = 1)
    {
        return {{"price", price}, {"quantity", quantity}, {"menu", menu}};
    }

    static QJsonObject step(const char *key, const QJsonObject &args, const char *given = "")
    {
        return {{"key", QLatin1String(key)}, {"args", args}, {"given", QLatin1String(given)}};
    }

private slots:
    void moneyHoldsAfterEveryStep()
    {
        bool fromEnvironment = false;
        const unsigned seed = qEnvironmentVariableIntValue("VX4_SEQUENCE_SEED", &fromEnvironment);
        const unsigned used = fromEnvironment ? seed : kDefaultSeed;
        bool countGiven = false;
        const int count = qEnvironmentVariableIntValue("VX4_SEQUENCE_COUNT", &countGiven);
        const int sequences = countGiven ? count : kDefaultSequences;
        qInfo("seed %u (replay with VX4_SEQUENCE_SEED=%u), %d sequences of %d steps", used, used,
              sequences, kStepsPerSequence);
        std::mt19937 random(used);

        // The point database in memory where the machine has a memory file
        // system: the run commits some thousand times, and what it checks is
        // the rows, not their way to the disk.
        const QByteArray tmpDir = qgetenv("TMPDIR");
        const bool inMemory = QFileInfo(QStringLiteral("/dev/shm")).isWritable();
        if (inMemory)
            qputenv("TMPDIR", "/dev/shm");
        ItemFlowEnv fx;
        if (inMemory)
            tmpDir.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", tmpDir);
        QVERIFY(seedPoint(fx));

        for (int number = 0; number < sequences; ++number) {
            Sequence sequence(fx, random, number);
            const QString seeded = sequence.seed();
            QVERIFY2(seeded.isEmpty(), qPrintable(seeded));
            const QString broken = sequence.run();
            QVERIFY2(broken.isEmpty(), qPrintable(QStringLiteral("seed %1, ").arg(used) + broken));
        }
    }

    // Sequences that once left an item discount above a lowered price, or
    // spread a receipt discount over a base below 0. Items are named
    // s0-r<receipt>-i<item>.
    void foundSequencesHold_data()
    {
        QTest::addColumn<SeedLayout>("layout");
        QTest::addColumn<QJsonArray>("steps");
        const SeedLayout fullAndAdvance{{"full", {item(1000)}}, {"advance", {item(1000, 1.0, 2)}}};
        const QJsonArray f1{QStringLiteral("s0-r0-i0")};
        const QJsonObject compF1{{"uuid", "s0-r0-i0"}, {"value", 0}, {"uuids_array", f1}};
        const QJsonObject freeSum = step("change_free_discount_receipt", {{"type", "sum"}, {"value", 300}},
                                         "sum 300");
        QTest::newRow("a comp of an item holding an item sum under a receipt sum")
            << fullAndAdvance
            << QJsonArray{step("change_free_discount_receipt_item",
                               {{"type", "sum"}, {"value", 900}, {"uuids_array", f1}}),
                          freeSum, step("change_free_price_item", compF1)};
        // Each flow after the comp raised the sum the receipts held.
        QTest::newRow("a comp of an item holding 10 %, then the order touched again")
            << fullAndAdvance
            << QJsonArray{step("change_discount_receipt_item", {{"id", 3}, {"uuids_array", f1}}), freeSum,
                          step("change_free_price_item", compF1), step("change_free_price_item", compF1),
                          step("change_free_price_item", compF1)};
        QTest::newRow("a comp of an item holding 40 % under the ready sum")
            << fullAndAdvance
            << QJsonArray{step("change_free_discount_receipt_item",
                               {{"type", "percent"}, {"value", 40}, {"uuids_array", f1}}),
                          step("change_discount_receipt", {{"id", 4}}, "sum 300"),
                          step("change_free_price_item", compF1), step("change_free_price_item", compF1)};
        const QJsonArray advanceItems{QStringLiteral("s0-r0-i0"), QStringLiteral("s0-r0-i1")};
        QTest::newRow("one price over two advance items, the second holding 10 %, under 55 %")
            << SeedLayout{{"advance", {item(12345, 1.5), item(250000, 1.5, 2)}},
                          {"pre_payment", {item(500)}}, {"full", {item(1000, 2.0)}}}
            << QJsonArray{step("change_discount_receipt_item",
                               {{"id", 3}, {"uuids_array", QJsonArray{QStringLiteral("s0-r0-i1")}}}),
                          step("change_free_discount_receipt", {{"type", "percent"}, {"value", 55}},
                               "percent 5500"),
                          step("change_free_price_item",
                               {{"uuid", "s0-r0-i0"}, {"value", 11303}, {"uuids_array", advanceItems}})};
        const SeedLayout twoPositions{{"full", {item(1000), item(500, 1.0, 2)}}};
        const QJsonArray both{QStringLiteral("s0-r0-i0"), QStringLiteral("s0-r0-i1")};
        const QJsonArray a1{QStringLiteral("s0-r1-i0")};
        QTest::newRow("a free sum outlives the write-off of every item")
            << fullAndAdvance
            << QJsonArray{freeSum, step("down_receipt_item_qty", {{"qty", 0}, {"uuids_array", f1}}),
                          step("down_receipt_item_qty", {{"qty", 0}, {"uuids_array", a1}}),
                          step("create_receipt_item", {{"id", 2}, {"qty", 1}})};
        QTest::newRow("an item sum above a dish with a modifier, under a receipt sum")
            << SeedLayout{{"full", {QJsonObject{{"price", 1000}, {"modifier", 200}}}},
                          {"advance", {item(1000, 1.0, 2)}}}
            << QJsonArray{freeSum, step("change_free_discount_receipt_item",
                                        {{"type", "sum"}, {"value", 3000}, {"uuids_array", f1}}),
                          step("change_free_price_item",
                               {{"uuid", "s0-r1-i0"}, {"value", 900}, {"uuids_array", a1}})};
        QTest::newRow("one price over two positions, the other one named")
            << twoPositions
            << QJsonArray{step("change_discount_receipt_item", {{"id", 3}, {"uuids_array", f1}}),
                          step("change_free_price_item",
                               {{"uuid", "s0-r0-i1"}, {"value", 800}, {"uuids_array", both}})};
    }

    void foundSequencesHold()
    {
        QFETCH(SeedLayout, layout);
        QFETCH(QJsonArray, steps);
        ItemFlowEnv fx;
        QVERIFY(seedPoint(fx));
        std::mt19937 random(kDefaultSeed);
        Sequence sequence(fx, random, 0);
        sequence.script(layout, steps);
        const QString seeded = sequence.seed();
        QVERIFY2(seeded.isEmpty(), qPrintable(seeded));
        const QString broken = sequence.run();
        QVERIFY2(broken.isEmpty(), qPrintable(broken));
    }
};

VX4_REGISTER_TEST(TestDiscountFlowSequences)
#include "tst_discountflowsequences.moc"
