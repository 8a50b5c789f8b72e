#include "logic/receiptitemstatusatllogic.h"
#include "logic/receiptpaymentlogic.h"
#include "testrunner.h"
#include "viewlogicdb.h"

#include <QtTest>

namespace {
QStringList uuidsOf(const QList<ReceiptPayment> &payments)
{
    QStringList uuids;
    for (const ReceiptPayment &payment : payments)
        uuids << payment.uuid;
    uuids.sort();
    return uuids;
}

bool seedPayments(const ViewLogicDb &db)
{
    return db.insert("payment_type", {{"id", 1}})
        && db.insert("receipt_payment", {{"uuid", "p1"}, {"receipt_uuid", "r1"}, {"amount", 500}})
        && db.insert("receipt_payment", {{"uuid", "p2"}, {"receipt_uuid", "r1"}, {"deleted_at", 7}})
        && db.insert("receipt_payment", {{"uuid", "p3"}, {"receipt_uuid", "r2"}, {"payment_type_id", 99}})
        && db.insert("receipt_payment", {{"uuid", "p4"}, {"receipt_uuid", "r3"}})
        && db.insert("receipt_payment", {{"uuid", "p5"}, {"receipt_uuid", ""}});
}
}

// Payments of receipts and the preparation times of receipt items.
class TestReceiptPaymentLogic : public QObject
{
    Q_OBJECT

private slots:
    void paymentByUuidFindsDeletedOnes()
    {
        ViewLogicDb db;
        QVERIFY(seedPayments(db));
        QCOMPARE(ReceiptPaymentLogic(QStringLiteral("p1")).receiptPayment().result().amount, 500);
        QCOMPARE(ReceiptPaymentLogic(QStringLiteral("p2")).receiptPayment().result().deleted_at,
                 qint64(7));
        const ReceiptPayment missing = ReceiptPaymentLogic(QStringLiteral("p9")).receiptPayment().result();
        QVERIFY(missing.uuid.isEmpty());
        QCOMPARE(missing.amount, 0);
    }

    void listsHoldLivePayments_data()
    {
        QTest::addColumn<QStringList>("receipts");
        QTest::addColumn<QStringList>("uuids");
        QTest::newRow("one receipt") << QStringList({"r1"}) << QStringList({"p1"});
        QTest::newRow("several receipts, a payment with an unknown type too")
            << QStringList({"r1", "r2"}) << QStringList({"p1", "p3"});
        QTest::newRow("an empty list asks for the empty receipt uuid")
            << QStringList() << QStringList({"p5"});
        QTest::newRow("an apostrophe cannot widen the list")
            << QStringList({"r1') OR ('1'='1"}) << QStringList();
    }

    void listsHoldLivePayments()
    {
        QFETCH(QStringList, receipts);
        ViewLogicDb db;
        QVERIFY(seedPayments(db));
        const ReceiptPaymentLogic logic({});
        QTEST(uuidsOf(logic.listByReceipts(receipts).result()), "uuids");
        if (receipts.size() == 1)
            QTEST(uuidsOf(logic.byReceipt(receipts[0]).result()), "uuids");
    }

    void allLivePayments()
    {
        ViewLogicDb db;
        QVERIFY(seedPayments(db));
        QCOMPARE(uuidsOf(ReceiptPaymentLogic({}).receiptPayments().result()),
                 QStringList({"p1", "p3", "p4", "p5"}));
    }

    void statusTimesMatchTheRowsOwnUuid()
    {
        ViewLogicDb db;
        QVERIFY(db.insert("receipt_item_status_at", {{"uuid", "s1"}, {"receipt_item_uuid", "i1"}, {"ready_at", 40}, {"deleted_at", 9}}));
        QVERIFY(db.insert("receipt_item_status_at", {{"uuid", "i1"}, {"receipt_item_uuid", "i2"}, {"ready_at", 50}}));

        QString uuid = QStringLiteral("s1");
        const ReceiptItemStatusAt deleted = ReceiptItemStatusAtlLogic(uuid).itemStatusAt().result();
        QCOMPARE(deleted.ready_at, qint64(40));
        QCOMPARE(deleted.deleted_at, qint64(9));

        QCOMPARE(ReceiptItemStatusAtlLogic(QStringLiteral("i1")).itemStatusAt().result().receipt_item_uuid,
                 QStringLiteral("i2"));
        QVERIFY(ReceiptItemStatusAtlLogic(QStringLiteral("x")).itemStatusAt().result().uuid.isEmpty());
    }
};

VX4_REGISTER_TEST(TestReceiptPaymentLogic)
#include "tst_receiptpaymentlogic.moc"
