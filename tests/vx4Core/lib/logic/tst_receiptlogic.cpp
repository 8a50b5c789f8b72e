#include "logic/receiptlogic.h"
#include "orderlogicdb.h"
#include "testrunner.h"

#include "constants/goodsconstants.h"
#include "constants/receiptconstants.h"

#include <QtTest>

// One receipt's rows, counts and sums, and the search for an order's open receipt.
class TestReceiptLogic : public QObject
{
    Q_OBJECT

private slots:
    void searchFindsTheOpenReceipt_data()
    {
        QTest::addColumn<QString>("order");
        QTest::addColumn<QString>("legalEntity");
        QTest::addColumn<QString>("found");
        QTest::newRow("live before deleted, then the newest") << "shifted" << "L1" << "full-new";
        QTest::newRow("only a deleted candidate is revived") << "shifted" << "L2" << "full-deleted";
        QTest::newRow("stored NULL legal entity matches an empty one") << "shifted" << "" << "full-null";
        QTest::newRow("order without shift looks for a pre-payment") << "unshifted" << "L1" << "pre";
        QTest::newRow("unknown order looks for a pre-payment") << "ghost" << "L1" << "ghost-pre";
        QTest::newRow("paid receipts are never found") << "shifted" << "L3" << "";
    }

    void searchFindsTheOpenReceipt()
    {
        QFETCH(QString, order);
        QFETCH(QString, legalEntity);
        QFETCH(QString, found);
        OrderLogicDb db;
        QVERIFY(db.order(QStringLiteral("shifted"), row({{"shift_uuid", "s1"}})));
        QVERIFY(db.order(QStringLiteral("unshifted"), row({{"shift_uuid", ""}})));
        auto receipt = [&db](const char *uuid, const char *order, const QString &type, QVariant legal,
                             const QVariantMap &extra = {}) {
            QVariantMap values = row({{"legal_entity_uuid", legal}, {"taxation", "osn"}});
            values = merged(values, extra);
            return db.receipt(QString::fromLatin1(uuid), QString::fromLatin1(order), type, values);
        };
        QVERIFY(receipt("full-old", "shifted", ReceiptType::FULL, "L1"));
        QVERIFY(receipt("full-new", "shifted", ReceiptType::FULL, "L1"));
        QVERIFY(receipt("full-deleted-L1", "shifted", ReceiptType::FULL, "L1", row({{"deleted_at", 7}})));
        QVERIFY(receipt("pre-in-shifted", "shifted", ReceiptType::PRE_PAYMENT, "L1"));
        QVERIFY(receipt("full-deleted", "shifted", ReceiptType::FULL, "L2", row({{"deleted_at", 7}})));
        QVERIFY(receipt("full-null", "shifted", ReceiptType::FULL, QVariant()));
        QVERIFY(receipt("paid", "shifted", ReceiptType::FULL, "L3", row({{"is_paid", 1}})));
        QVERIFY(receipt("pre", "unshifted", ReceiptType::PRE_PAYMENT, "L1"));
        QVERIFY(receipt("full-in-unshifted", "unshifted", ReceiptType::FULL, "L1"));
        QVERIFY(receipt("ghost-pre", "ghost", ReceiptType::PRE_PAYMENT, "L1"));

        const Receipt result = awaited(ReceiptLogic(QString()).search(order, legalEntity, QStringLiteral("osn")));
        QCOMPARE(result.uuid, found);
        if (found == QStringLiteral("full-deleted"))
            QVERIFY(result.deleted_at != 0);
    }

    void prepaidAmount_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("advance");
        QTest::addColumn<int>("itemsTotal");
        QTest::addColumn<int>("paid");
        QTest::addColumn<int>("amount");
        QTest::newRow("advance larger than the unpaid part") << ReceiptType::FULL << 500 << 300 << 100 << 200;
        QTest::newRow("advance smaller than the unpaid part") << ReceiptType::FULL << 50 << 300 << 100 << 50;
        QTest::newRow("fully paid receipt takes none") << ReceiptType::FULL << 500 << 300 << 300 << 0;
        QTest::newRow("overpaid receipt takes none") << ReceiptType::FULL << 500 << 300 << 400 << 0;
        QTest::newRow("no advance payments") << ReceiptType::FULL << 0 << 300 << 0 << 0;
        QTest::newRow("only full receipts take advances") << ReceiptType::PRE_PAYMENT << 500 << 300 << 0 << 0;
    }

    void prepaidAmount()
    {
        QFETCH(QString, type);
        QFETCH(int, advance);
        QFETCH(int, itemsTotal);
        QFETCH(int, paid);
        QFETCH(int, amount);
        OrderLogicDb db;
        QVERIFY(db.receipt(QStringLiteral("r"), QStringLiteral("o"), type));
        QVERIFY(db.item(QStringLiteral("i"), QStringLiteral("r"), row({{"total", itemsTotal}})));
        QVERIFY(db.item(QStringLiteral("gone"), QStringLiteral("r"), row({{"total", 999}, {"deleted_at", 1}})));
        if (paid)
            QVERIFY(db.payment(QStringLiteral("r"), paid));
        // The advance is paid on a receipt of the same (NULL) legal entity;
        // one of another legal entity and an unpaid one do not count.
        QVERIFY(db.receipt(QStringLiteral("a"), QStringLiteral("o"), ReceiptType::ADVANCE,
                           row({{"is_paid", 1}, {"legal_entity_uuid", ""}})));
        QVERIFY(db.receipt(QStringLiteral("a-other"), QStringLiteral("o"), ReceiptType::ADVANCE,
                           row({{"is_paid", 1}, {"legal_entity_uuid", "L2"}})));
        QVERIFY(db.receipt(QStringLiteral("a-unpaid"), QStringLiteral("o"), ReceiptType::ADVANCE));
        if (advance)
            QVERIFY(db.payment(QStringLiteral("a"), advance));
        QVERIFY(db.payment(QStringLiteral("a-other"), 10000));
        QVERIFY(db.payment(QStringLiteral("a-unpaid"), 10000));

        QCOMPARE(awaited(ReceiptLogic(QStringLiteral("r")).prepaidAmount()), amount);
    }

    void rowsAndSumsOfOneReceipt()
    {
        OrderLogicDb db;
        QVERIFY(db.order(QStringLiteral("o"), row({{"id", 5}, {"is_paid", 0}})));
        QVERIFY(db.insert(QStringLiteral("legal_entity"), row({{"uuid", "L1"}, {"id", 3}, {"name", "Shop"}})));
        QVERIFY(db.receipt(QStringLiteral("r"), QStringLiteral("o"), ReceiptType::FULL,
                           row({{"id", 9}, {"is_paid", 1}, {"legal_entity_uuid", "L1"}})));
        QVERIFY(db.menu(1, row({{"nomenclature_id", 4}})));
        QVERIFY(db.insert(QStringLiteral("nomenclature"),
                          row({{"id", 4}, {"sale_specification", SaleSpecification::STRONG_ALCOHOL},
                               {"created_at", 1}, {"updated_at", 1}})));
        QVERIFY(db.item(QStringLiteral("a"), QStringLiteral("r"),
                        row({{"menu_id", 1}, {"recipe_id", 2}, {"total", 100}, {"in_work", 1}, {"created_at", 1}})));
        QVERIFY(db.item(QStringLiteral("b"), QStringLiteral("r"),
                        row({{"menu_id", 1}, {"recipe_id", 3}, {"total", 50}, {"created_at", 2}})));
        QVERIFY(db.item(QStringLiteral("blocked-gone"), QStringLiteral("r"),
                        row({{"menu_id", 1}, {"egais_status", "blocked"}, {"deleted_at", 1}})));
        QVERIFY(db.insert(QStringLiteral("receipt_fiscal"), row({{"uuid", "f-old"}, {"receipt_uuid", "r"}, {"created_at", 1}})));
        QVERIFY(db.insert(QStringLiteral("receipt_fiscal"), row({{"uuid", "f-new"}, {"receipt_uuid", "r"}, {"created_at", 2}})));
        QVERIFY(db.receipt(QStringLiteral("back"), QStringLiteral("o"), ReceiptType::RETURN, row({{"return_uuid", "r"}})));
        QVERIFY(db.payment(QStringLiteral("back"), 30));
        QVERIFY(db.payment(QStringLiteral("back"), 40, row({{"deleted_at", 1}})));
        const ReceiptLogic logic(QStringLiteral("r"));

        // Shared column names come from the table named first.
        const Order order = awaited(logic.order());
        QCOMPARE(order.uuid, QStringLiteral("o"));
        QCOMPARE(order.id, 5);
        QCOMPARE(order.is_paid, false);
        QCOMPARE(awaited(logic.legalEntity()).id, 3);
        QCOMPARE(awaited(logic.receiptFiscal()).uuid, QStringLiteral("f-new"));
        QCOMPARE(awaited(logic.items()).size(), 2);
        QCOMPARE(awaited(logic.menus()).size(), 3); // one per item, deleted included
        QCOMPARE(awaited(logic.countInWork(1)), 1);
        QCOMPARE(awaited(logic.totalItems()), 150);
        QCOMPARE(awaited(logic.returnedAmount()), 30);
        QCOMPARE(awaited(logic.hasBlockItems()), false);
        QCOMPARE(awaited(logic.needEgais()), true);
        QCOMPARE(awaited(ReceiptLogic(QStringLiteral("back")).totalItems()), 0);

        QList<ReceiptItem> group = awaited(logic.groupsItems(1, 0));
        QCOMPARE(group.size(), 2);
        QCOMPARE(group[0].uuid, QStringLiteral("b")); // newest first
        QCOMPARE(awaited(logic.groupsItems(1, 2)).size(), 1);

        QCOMPARE(awaited(logic.existItem({})), true);
        QCOMPARE(awaited(logic.existItem({QStringLiteral("a")})), true);
        QCOMPARE(awaited(logic.existItem({QStringLiteral("a"), QStringLiteral("b")})), false);
        // Elements written as SQL literals, as callers used to pass them, still match.
        QCOMPARE(awaited(logic.existItem({QStringLiteral("'a'"), QStringLiteral("'b'")})), false);
    }
};

VX4_REGISTER_TEST(TestReceiptLogic)
#include "tst_receiptlogic.moc"
