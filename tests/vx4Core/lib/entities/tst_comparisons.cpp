#include "entities/nomenclature.h"
#include "entities/order.h"
#include "entities/receipt.h"
#include "entities/receiptitem.h"
#include "entities/receiptitemrecipechange.h"
#include "entities/shift.h"
#include "testrunner.h"

#include <QtTest>
#include <functional>
#include <limits>

namespace {
const double NaN = std::numeric_limits<double>::quiet_NaN();

template<typename T>
using Change = std::function<void(T &)>;

// A record with every compared field set, so a change to one field shows.
template<typename T>
T filled()
{
    T record;
    const QMetaObject &meta = T::staticMetaObject;
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        const QMetaProperty property = meta.property(i);
        switch (property.metaType().id()) {
        case QMetaType::QString:
            property.writeOnGadget(&record, QStringLiteral("v%1").arg(i));
            break;
        case QMetaType::Bool:
            property.writeOnGadget(&record, i % 2 == 0);
            break;
        default:
            property.writeOnGadget(&record, 10 + i);
        }
    }
    record.uuid = QStringLiteral("key");
    return record;
}
}
Q_DECLARE_METATYPE(Change<Order>)
Q_DECLARE_METATYPE(Change<Receipt>)
Q_DECLARE_METATYPE(Change<ReceiptItem>)
Q_DECLARE_METATYPE(Change<ReceiptItemRecipeChange>)

// The content comparisons that decide whether a computed record is written
// and journalled again, and the equalities the environment signals by.
class TestEntityComparisons : public QObject
{
    Q_OBJECT
private slots:
    void order_data()
    {
        QTest::addColumn<Change<Order>>("change");
        QTest::addColumn<bool>("same");
        QTest::addColumn<bool>("equal");
        QTest::newRow("nothing") << Change<Order>([](Order &) {}) << true << true;
        QTest::newRow("only updated_at") << Change<Order>([](Order &o) { o.updated_at = 99; }) << true << false;
        QTest::newRow("only the mask") << Change<Order>([](Order &o) { o.set_id(o.id); }) << true << true;
        QTest::newRow("created_at") << Change<Order>([](Order &o) { o.created_at = 1; }) << false << false;
        QTest::newRow("is_printed_predcheck")
            << Change<Order>([](Order &o) { o.is_printed_predcheck = !o.is_printed_predcheck; }) << false << false;
        QTest::newRow("source_type") << Change<Order>([](Order &o) { o.source_type.clear(); }) << false << false;
        QTest::newRow("empty text equals null text")
            << Change<Order>([](Order &o) { o.comment = QString(""); }) << true << true;
    }
    void order()
    {
        QFETCH(Change<Order>, change);
        QFETCH(bool, same);
        QFETCH(bool, equal);
        Order a = filled<Order>();
        a.comment = QString();
        Order b = a;
        change(b);
        QCOMPARE(a.isSame(b), same);
        QCOMPARE(a == b, equal);
        // The environment compares held values through QVariant.
        QCOMPARE(QVariant::fromValue(a) == QVariant::fromValue(b), equal);
    }

    void receipt_data()
    {
        QTest::addColumn<Change<Receipt>>("change");
        QTest::addColumn<bool>("same");
        QTest::addColumn<bool>("equal");
        QTest::newRow("only updated_at") << Change<Receipt>([](Receipt &r) { r.updated_at = 99; }) << true << false;
        QTest::newRow("totals differ, same uuid and updated_at")
            << Change<Receipt>([](Receipt &r) { r.total_amount += 1; }) << false << true;
        QTest::newRow("waiting_correction")
            << Change<Receipt>([](Receipt &r) { r.waiting_correction = !r.waiting_correction; }) << false << true;
        QTest::newRow("uuid") << Change<Receipt>([](Receipt &r) { r.uuid = "other"; }) << false << false;
    }
    void receipt()
    {
        QFETCH(Change<Receipt>, change);
        QFETCH(bool, same);
        QFETCH(bool, equal);
        const Receipt a = filled<Receipt>();
        Receipt b = a;
        change(b);
        QCOMPARE(a.isSame(b), same);
        QCOMPARE(a == b, equal);
    }

    void receiptItem_data()
    {
        QTest::addColumn<Change<ReceiptItem>>("change");
        QTest::addColumn<bool>("same");
        QTest::addColumn<bool>("equal");
        QTest::newRow("discount_uuid and updated_at are left out")
            << Change<ReceiptItem>([](ReceiptItem &i) { i.discount_uuid = "d2"; i.updated_at = 5; }) << true << false;
        QTest::newRow("created_at") << Change<ReceiptItem>([](ReceiptItem &i) { i.created_at = 1; }) << false << true;
        QTest::newRow("tspiot_description")
            << Change<ReceiptItem>([](ReceiptItem &i) { i.tspiot_description = "x"; }) << false << true;
        QTest::newRow("discount_parent_receipt_item_uuid")
            << Change<ReceiptItem>([](ReceiptItem &i) { i.discount_parent_receipt_item_uuid = "p"; }) << false << true;
        QTest::newRow("is_writeoff") << Change<ReceiptItem>([](ReceiptItem &i) { i.is_writeoff = !i.is_writeoff; }) << false << true;
        QTest::newRow("discount_base_percent")
            << Change<ReceiptItem>([](ReceiptItem &i) { i.discount_base_percent += 0.5; }) << false << true;
    }
    void receiptItem()
    {
        QFETCH(Change<ReceiptItem>, change);
        QFETCH(bool, same);
        QFETCH(bool, equal);
        const ReceiptItem a = filled<ReceiptItem>();
        ReceiptItem b = a;
        change(b);
        QCOMPARE(a.isSame(b), same);
        QCOMPARE(a == b, equal);
    }

    void nanQuantityIsNeverTheSame()
    {
        ReceiptItem item = filled<ReceiptItem>();
        item.quantity = NaN;
        const ReceiptItem copy = item;
        QVERIFY(!item.isSame(copy));
        QVERIFY(item == copy); // identity is uuid and updated_at only

        ReceiptItemRecipeChange change = filled<ReceiptItemRecipeChange>();
        change.quantity = NaN;
        const ReceiptItemRecipeChange changeCopy = change;
        QVERIFY(!(change == changeCopy));
    }

    void recipeChange_data()
    {
        QTest::addColumn<Change<ReceiptItemRecipeChange>>("change");
        QTest::addColumn<bool>("equal");
        using C = ReceiptItemRecipeChange;
        QTest::newRow("only updated_at") << Change<C>([](C &c) { c.updated_at += 1; }) << true;
        QTest::newRow("only the mask") << Change<C>([](C &c) { c.set_price(c.price); }) << true;
        QTest::newRow("deleted_at") << Change<C>([](C &c) { c.deleted_at += 1; }) << false;
        QTest::newRow("created_at") << Change<C>([](C &c) { c.created_at += 1; }) << false;
        QTest::newRow("step_quantity") << Change<C>([](C &c) { c.step_quantity += 0.25; }) << false;
        QTest::newRow("removed_nomenclature_recipe_uuid")
            << Change<C>([](C &c) { c.removed_nomenclature_recipe_uuid = "r"; }) << false;
        QTest::newRow("discount_receipt_amount") << Change<C>([](C &c) { c.discount_receipt_amount += 1; }) << false;
    }
    void recipeChange()
    {
        QFETCH(Change<ReceiptItemRecipeChange>, change);
        QFETCH(bool, equal);
        const ReceiptItemRecipeChange a = filled<ReceiptItemRecipeChange>();
        ReceiptItemRecipeChange b = a;
        change(b);
        QCOMPARE(a == b, equal);
    }

    void shiftIsOpen_data()
    {
        QTest::addColumn<qlonglong>("createdAt");
        QTest::addColumn<qlonglong>("closedAt");
        QTest::addColumn<bool>("open");
        QTest::newRow("opened, not closed") << 100LL << 0LL << true;
        QTest::newRow("closed") << 100LL << 200LL << false;
        QTest::newRow("never opened") << 0LL << 0LL << false;
    }
    void shiftIsOpen()
    {
        QFETCH(qlonglong, createdAt);
        QFETCH(qlonglong, closedAt);
        QFETCH(bool, open);
        Shift shift;
        shift.created_at = createdAt;
        shift.closed_at = closedAt;
        QCOMPARE(shift.isOpen(), open);
        QVERIFY(!Shift().isValid());
    }

    void saleSpecification_data()
    {
        QTest::addColumn<QString>("saleKind");
        QTest::addColumn<QString>("tests"); // keg, alcohol, light, strong as K A L S
        QTest::newRow("keg_alcohol") << "keg_alcohol" << "KA";
        QTest::newRow("keg_non_alcohol") << "keg_non_alcohol" << "K";
        QTest::newRow("strong_alcohol") << "strong_alcohol" << "AS";
        QTest::newRow("light_alcohol") << "light_alcohol" << "AL";
        QTest::newRow("cigarette") << "cigarette" << "";
        QTest::newRow("simple") << "simple" << "";
        QTest::newRow("capitals match nothing") << "KEG_ALCOHOL" << "";
        QTest::newRow("a blank around matches nothing") << " keg_alcohol" << "";
        QTest::newRow("empty") << "" << "";
    }
    void saleSpecification()
    {
        QFETCH(QString, saleKind);
        QFETCH(QString, tests);
        Nomenclature nomenclature;
        nomenclature.sale_specification = saleKind;
        QString result;
        if (nomenclature.isKeg())
            result += 'K';
        if (nomenclature.isAlcohol())
            result += 'A';
        if (nomenclature.isLightAlcohol())
            result += 'L';
        if (nomenclature.isStrongAlcohol())
            result += 'S';
        QCOMPARE(result, tests);
    }
};

VX4_REGISTER_TEST(TestEntityComparisons)
#include "tst_comparisons.moc"
