#include "flows/boundinsert.h"
#include "flows/flowframe.h"
#include "flows/flowresult.h"
#include "receiptitem/itemflowenv.h"
#include "shared/dbdamagemark.h"
#include "shared/exceptions.h"
#include "patience.h"
#include "testdb.h"
#include "testrunner.h"

#include <QMetaProperty>
#include <QtTest>

namespace {
using SeedRows::values;

const QString GuardOrder = QStringLiteral("00000000-0000-4000-8000-0000000000c1");

// An item of 500 on `receipt`.
bool seedGuardItem(const ItemFlowEnv &fx, const QString &uuid, const QString &receipt)
{
    return fx.seed("receipt_item",
                   values({{"uuid", uuid}, {"receipt_uuid", receipt}, {"menu_id", 1},
                           {"quantity", 1.0}, {"menu_price", 500}, {"price", 500}, {"total", 500},
                           {"status", "pending"}, {"created_at", 1}, {"updated_at", 1}}));
}

// r-paid (paid) holds p1 with its recipe change pc1; r-open holds u1.
bool seedGuardOrder(const ItemFlowEnv &fx)
{
    const auto item = [&fx](const char *uuid, const char *receipt) {
        return seedGuardItem(fx, QString::fromLatin1(uuid), QString::fromLatin1(receipt));
    };
    return fx.seed("order", values({{"uuid", GuardOrder}, {"shift_uuid", "s1"}}))
        && fx.seed("receipt", values({{"uuid", "r-paid"}, {"order_uuid", GuardOrder},
                                      {"type", "full"}, {"is_paid", 1}, {"total_amount", 500}}))
        && fx.seed("receipt", values({{"uuid", "r-open"}, {"order_uuid", GuardOrder},
                                      {"type", "full"}}))
        && item("p1", "r-paid") && item("u1", "r-open")
        && fx.seed("receipt_item_recipe_change",
                   values({{"uuid", "pc1"}, {"receipt_item_uuid", "p1"}, {"base_price", 50},
                           {"price", 50}, {"total", 50}, {"quantity", 1.0}, {"created_at", 1},
                           {"updated_at", 1}}));
}

// The stored row `uuid` of T with `property` set to `value` (a row of a
// new uuid when `uuid` is not stored: a copy of `from` under that uuid).
template<typename T>
T changedRow(const QString &uuid, const QString &from, const QByteArray &property,
             const QVariant &value)
{
    const QString sql = QStringLiteral("SELECT * FROM `%1` WHERE uuid = :uuid").arg(T::TABLE_NAME);
    T row = AsyncSQLQuery::selectOne<T>(sql, {{QStringLiteral(":uuid"), from}}).result();
    row.uuid = uuid;
    const QMetaObject &meta = T::staticMetaObject;
    if (!property.isEmpty())
        meta.property(meta.indexOfProperty(property.constData())).writeOnGadget(&row, value);
    return row;
}

template<typename T>
QList<QJSValue> saveChanged(FlowFrame &frame, const QString &uuid, const QString &from,
                            const QByteArray &property, const QVariant &value)
{
    frame.refuseAs(QStringLiteral("Невозможно провести проверку"));
    BoundInsert::insert(frame, changedRow<T>(uuid, from, property, value));
    return {};
}
}

// Every flow saves through BoundInsert: what a paid receipt holds keeps its
// amounts there, whatever the flow computed, while its other fields change.
class TestPaidReceiptGuard : public QObject
{
    Q_OBJECT

private slots:
    void keepsThePaidAmounts_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<QString>("from"); // the stored row the written one copies
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("refused");

        QTest::newRow("a paid item's status changes")
            << "receipt_item" << "p1" << "p1" << QByteArray("status") << QVariant("ready") << false;
        QTest::newRow("a paid item's comment changes")
            << "receipt_item" << "p1" << "p1" << QByteArray("comment") << QVariant("no onions") << false;
        QTest::newRow("a paid item written again as it is")
            << "receipt_item" << "p1" << "p1" << QByteArray() << QVariant() << false;
        QTest::newRow("a paid item's total is refused")
            << "receipt_item" << "p1" << "p1" << QByteArray("total") << QVariant(400) << true;
        QTest::newRow("a paid item's receipt discount is refused")
            << "receipt_item" << "p1" << "p1" << QByteArray("discount_receipt") << QVariant(50) << true;
        QTest::newRow("a paid item's quantity is refused")
            << "receipt_item" << "p1" << "p1" << QByteArray("quantity") << QVariant(2.0) << true;
        QTest::newRow("a paid item written off is refused")
            << "receipt_item" << "p1" << "p1" << QByteArray("deleted_at") << QVariant(5) << true;
        QTest::newRow("a paid item moved to an unpaid receipt is refused")
            << "receipt_item" << "p1" << "p1" << QByteArray("receipt_uuid") << QVariant("r-open") << true;
        QTest::newRow("an unpaid item moved onto the paid receipt is refused")
            << "receipt_item" << "u1" << "u1" << QByteArray("receipt_uuid") << QVariant("r-paid") << true;
        QTest::newRow("a new item on the paid receipt is refused")
            << "receipt_item" << "n1" << "p1" << QByteArray() << QVariant() << true;
        QTest::newRow("an unpaid item's total changes")
            << "receipt_item" << "u1" << "u1" << QByteArray("total") << QVariant(400) << false;
        QTest::newRow("the paid receipt printed again")
            << "receipt" << "r-paid" << "r-paid" << QByteArray("is_printed") << QVariant(true) << false;
        QTest::newRow("the paid receipt's discount is refused")
            << "receipt" << "r-paid" << "r-paid" << QByteArray("discount_amount") << QVariant(50) << true;
        QTest::newRow("the paid receipt's total is refused")
            << "receipt" << "r-paid" << "r-paid" << QByteArray("total_amount") << QVariant(0) << true;
        QTest::newRow("the unpaid receipt's discount changes")
            << "receipt" << "r-open" << "r-open" << QByteArray("discount_amount") << QVariant(50) << false;
        QTest::newRow("the unpaid receipt is paid")
            << "receipt" << "r-open" << "r-open" << QByteArray("is_paid") << QVariant(true) << false;
        // What was sold stays what it was.
        QTest::newRow("the paid receipt set back to unpaid is refused")
            << "receipt" << "r-paid" << "r-paid" << QByteArray("is_paid") << QVariant(false) << true;
        QTest::newRow("the paid receipt's type is refused")
            << "receipt" << "r-paid" << "r-paid" << QByteArray("type") << QVariant("advance") << true;
        QTest::newRow("the paid receipt's return link is refused")
            << "receipt" << "r-paid" << "r-paid" << QByteArray("return_uuid") << QVariant("r-open") << true;
        QTest::newRow("a paid item's menu row is refused")
            << "receipt_item" << "p1" << "p1" << QByteArray("menu_id") << QVariant(2) << true;
        QTest::newRow("a paid item's recipe is refused")
            << "receipt_item" << "p1" << "p1" << QByteArray("recipe_id") << QVariant(7) << true;
        QTest::newRow("a paid item's nomenclature is refused")
            << "receipt_item" << "p1" << "p1" << QByteArray("nomenclature_uuid") << QVariant("n2") << true;
        QTest::newRow("a paid item written off as waste is refused")
            << "receipt_item" << "p1" << "p1" << QByteArray("is_writeoff") << QVariant(true) << true;
        QTest::newRow("an unpaid item's menu row changes")
            << "receipt_item" << "u1" << "u1" << QByteArray("menu_id") << QVariant(2) << false;
        QTest::newRow("a paid item's recipe change re-priced is refused")
            << "receipt_item_recipe_change" << "pc1" << "pc1" << QByteArray("total") << QVariant(80) << true;
        QTest::newRow("a new recipe change of a paid item is refused")
            << "receipt_item_recipe_change" << "pc2" << "pc1" << QByteArray() << QVariant() << true;
    }

    void keepsThePaidAmounts()
    {
        QFETCH(QString, table);
        QFETCH(QString, uuid);
        QFETCH(QString, from);
        QFETCH(QByteArray, property);
        QFETCH(QVariant, value);
        QFETCH(bool, refused);
        ItemFlowEnv fx;
        QVERIFY(fx.isReady());
        QVERIFY(seedGuardOrder(fx));
        const QStringList before = fx.rows(table, QStringLiteral("*"));

        const FlowFrame::Body body = [&](FlowFrame &frame) {
            if (table == QLatin1String("receipt"))
                return saveChanged<Receipt>(frame, uuid, from, property, value);
            if (table == QLatin1String("receipt_item"))
                return saveChanged<ReceiptItem>(frame, uuid, from, property, value);
            return saveChanged<ReceiptItemRecipeChange>(frame, uuid, from, property, value);
        };
        QFuture<QList<QJSValue>> run =
            FlowFrame::run(&fx.env, VX_FLOW_SITE(), "[FLOW][GUARDPROBE]", body);
        QVERIFY(QTest::qWaitFor([&] { return run.isFinished(); }, kEventPatienceMs));
        const FlowResult result(run.result());

        QCOMPARE(result.isFailure(), refused);
        if (refused) {
            QCOMPARE(result.first(), QStringLiteral("Невозможно провести проверку"));
            QCOMPARE(result.second(), QStringLiteral("Заказ частично оплачен"));
            QCOMPARE(fx.rows(table, QStringLiteral("*")), before);
        } else {
            QVERIFY(fx.rows(table, QStringLiteral("*")) != before || property.isEmpty());
        }
    }

    // The check reads which receipts are paid. 2,000 paid receipts, the
    // middle leaf page of `receipt` overwritten: the rows checked lie on a
    // receipt read before the damage and on one of the damaged page. The
    // read cut short throws the database error and marks the file; it does
    // not find one paid receipt fewer and let that receipt's row through.
    // (Asked directly: a save would also fail later, in its insert.)
    void aReadCutShortFailsTheCheck()
    {
        ItemFlowEnv fx;
        QVERIFY(fx.isReady());
        const QString path = fx.db.db().databaseName();
        QVERIFY(insertPaidReceipts(path, GuardOrder, 2000));
        QVERIFY(overwriteMiddleLeafPage(path, QStringLiteral("receipt")));
        const qint64 damaged = firstUnreadableRowid(path, QStringLiteral("receipt"));
        QVERIFY(damaged > 1);
        const QString hidden = QStringLiteral("r-%1").arg(damaged, 4, 10, QLatin1Char('0'));
        QVERIFY(seedGuardItem(fx, QStringLiteral("a1"), QStringLiteral("r-0001")));
        QVERIFY(seedGuardItem(fx, QStringLiteral("b1"), hidden));
        const QList<ReceiptItem> rows{changedRow<ReceiptItem>("a1", "a1", "status", "ready"),
                                      changedRow<ReceiptItem>("b1", "b1", "total", 100)};

        QString failure = QStringLiteral("passed");
        try {
            PaidReceiptGuard::check(rows, QStringLiteral("Невозможно провести проверку"));
        } catch (const DBException &) {
            failure = QStringLiteral("database error");
        } catch (const AppException &e) {
            failure = e.description();
        }

        QCOMPARE(failure, QStringLiteral("database error"));
        QVERIFY(!DbDamageMark::reason(path).isEmpty());
    }
};

VX4_REGISTER_TEST(TestPaidReceiptGuard)
#include "tst_paidreceiptguard.moc"
