#include "../receiptitem/itemflowenv.h"
#include "services/mathcore/mathcoreservice.h"
#include "testrunner.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QJsonArray>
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
    qint64 gross = 0;
    qint64 itemDiscount = 0;
    qint64 receiptShare = 0;
    qint64 total = 0;
};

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

// One random sequence of discount, quantity, price and payment steps over
// an order of mixed receipt types, its money checked after every step.
class Sequence
{
public:
    Sequence(ItemFlowEnv &fx, std::mt19937 &random, int number)
        : m_fx(fx), m_random(random), m_number(number),
          m_order(QStringLiteral("00000000-0000-4000-8000-%1").arg(number, 12, 10, QLatin1Char('0')))
    {
    }

    // An empty text when the order was seeded.
    QString seed()
    {
        static const QStringList types{"full", "advance", "pre_payment"};
        static const QList<int> prices{1, 99, 140, 500, 1000, 3333, 12345, 250000};
        static const QList<double> quantities{1.0, 1.0, 1.5, 2.0};
        if (!m_fx.seed("order", values({{"uuid", m_order}, {"shift_uuid", "s1"}})))
            return QStringLiteral("order not seeded");
        const int receipts = pick(2, 3);
        int created = 0;
        for (int r = 0; r < receipts; ++r) {
            const QString receipt = QStringLiteral("s%1-r%2").arg(m_number).arg(r);
            const QString type = types.at(pick(0, 2));
            if (!m_fx.seed("receipt", values({{"uuid", receipt}, {"order_uuid", m_order}, {"type", type}})))
                return QStringLiteral("receipt not seeded");
            const int items = pick(1, 2);
            for (int i = 0; i < items; ++i) {
                const int price = prices.at(pick(0, int(prices.size()) - 1));
                const double quantity = quantities.at(pick(0, int(quantities.size()) - 1));
                const int total = int(std::trunc(price * quantity));
                if (!m_fx.seed("receipt_item",
                               values({{"uuid", QStringLiteral("s%1-r%2-i%3").arg(m_number).arg(r).arg(i)},
                                       {"receipt_uuid", receipt}, {"menu_id", pick(1, 2)},
                                       {"quantity", quantity}, {"menu_price", price}, {"price", price},
                                       {"total", total}, {"discount_amount", 0}, {"discount_receipt", 0},
                                       {"created_at", ++created}, {"updated_at", 1}})))
                    return QStringLiteral("item not seeded");
            }
        }
        m_fx.select(m_order);
        return {};
    }

    // Runs the steps; an empty text when every check held, else what broke.
    QString run()
    {
        load();
        for (int step = 0; step < kStepsPerSequence; ++step) {
            // Most sequences start with a receipt discount to work on.
            const QString done = step == 0 ? receiptDiscount() : randomStep();
            m_log << done;
            const QString broken = check();
            if (!broken.isEmpty())
                return QStringLiteral("sequence %1, after %2: %3").arg(m_number).arg(m_log.join(" > "), broken);
        }
        return {};
    }

private:
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }

    QString randomStep()
    {
        switch (pick(0, 9)) {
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
            const int value = prices.at(pick(0, int(prices.size()) - 1));
            const QString item = openItem();
            // One item, or every open item at once.
            QJsonArray items{item};
            if (pick(0, 1) == 1) {
                items = {};
                for (const ItemState &open : std::as_const(m_items)) {
                    if (!isPaid(open.receipt))
                        items.append(open.uuid);
                }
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
        const bool held = m_given.kind == GivenDiscount::Percent
            || (m_given.kind == GivenDiscount::Sum && m_given.value > paidKeeps());
        const bool anyOpen = std::any_of(m_receipts.cbegin(), m_receipts.cend(),
                                         [](const ReceiptState &r) { return !r.paid; });
        const FlowResult result = runFlow(m_fx, QStringLiteral("undo_discount_receipt"), {});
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

    QString raiseQuantity()
    {
        const QString item = openItem();
        return flow(QStringLiteral("up_receipt_item_qty"), {{"qty", 2}, {"uuids_array", QJsonArray{item}}},
                    QStringLiteral("quantity up"));
    }

    QString flowOnItem(const char *key, QJsonObject args)
    {
        args.insert(QStringLiteral("uuids_array"), QJsonArray{openItem()});
        return flow(QString::fromLatin1(key), args, QString::fromLatin1(key));
    }

    // Pays an open receipt as a payment would: the row alone, outside the flows.
    QString pay()
    {
        QStringList open;
        for (const ReceiptState &receipt : std::as_const(m_receipts)) {
            if (!receipt.paid)
                open << receipt.uuid;
        }
        if (open.isEmpty())
            return QStringLiteral("pay (nothing open)");
        const QString uuid = open.at(pick(0, int(open.size()) - 1));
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

    QString flow(const QString &key, const QJsonObject &args, const QString &name)
    {
        const FlowResult result = runFlow(m_fx, key, args);
        if (result.isFailure())
            return failed(name, result);
        m_paidSinceSpread = false;
        return name;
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
            "COALESCE(ri.total, 0) FROM receipt_item ri JOIN receipt r ON r.uuid = ri.receipt_uuid "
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
            item.base = item.gross - item.itemDiscount;
            m_items.append(item);
        }
    }

    QString check()
    {
        if (!m_failure.isEmpty())
            return m_failure;
        load();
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
            openBase += item.base;
            const qint64 total = std::max<qint64>(item.base - item.receiptShare, 0);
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

        // An item discount may exceed an item's price once the price went
        // down (the item discounts are not cut back then), so the base may
        // add up to less than 0: nothing to spread over, as at 0.
        openBase = std::max<qint64>(openBase, 0);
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
            if (orderSum != held || orderPercent != 0)
                return QStringLiteral("the order says %1|%2, its receipts hold %3")
                    .arg(orderSum).arg(orderPercent).arg(held);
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
    bool m_paidSinceSpread = false; // a receipt was paid after the last flow that spread the discount
};
}

// Random sequences of the discount, quantity, price and payment steps over
// orders of full, advance and pre-payment receipts. After every step: each
// open receipt holds what its items' receipt shares add up to, each open
// item costs its base less its share, the open receipts hold the discount
// given (the rest of a sum after what the paid receipts keep, as far as the
// items have a base; a percent of their base), the order says it, and a
// paid receipt and its items stay as they were paid and are not journalled.
class TestDiscountFlowSequences : public QObject
{
    Q_OBJECT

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
        QVERIFY(fx.isReady());
        QVERIFY(fx.seed("menu", values({{"id", 1}, {"uuid", "m1"}, {"price", 1000}, {"max_discount_percent", 100.0}})));
        QVERIFY(fx.seed("menu", values({{"id", 2}, {"uuid", "m2"}, {"price", 500}, {"max_discount_percent", 100.0}})));
        QVERIFY(fx.seed("discount", values({{"id", 3}, {"uuid", "d3"}, {"percent", 1000}})));
        QVERIFY(fx.seed("discount", values({{"id", 4}, {"uuid", "d4"}, {"calc_type", "sum"}, {"sum", 300}})));
        QVERIFY(fx.loadModels());

        for (int number = 0; number < sequences; ++number) {
            Sequence sequence(fx, random, number);
            const QString seeded = sequence.seed();
            QVERIFY2(seeded.isEmpty(), qPrintable(seeded));
            const QString broken = sequence.run();
            QVERIFY2(broken.isEmpty(), qPrintable(QStringLiteral("seed %1, ").arg(used) + broken));
        }
    }
};

VX4_REGISTER_TEST(TestDiscountFlowSequences)
#include "tst_discountflowsequences.moc"
