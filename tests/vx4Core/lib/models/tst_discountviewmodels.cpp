#include "fakeclock.h"
#include "modeltesting.h"
#include "pointdbfixture.h"
#include "testrunner.h"

#include "models/discountmodel.h"
#include "models/discountreceiptitemviewmodel.h"
#include "models/discountreceiptviewmodel.h"

#include <QAbstractItemModelTester>
#include <QTest>

namespace {
// 2026-01-12 is a Monday.
QDateTime monday(const QTime &time)
{
    return QDateTime(QDate(2026, 1, 12), time);
}

QVariantList ids(const QAbstractItemModel &model)
{
    QVariantList all;
    for (int row = 0; row < model.rowCount(); ++row)
        all << model.index(row, 0).data(257);
    return all;
}
}

class TestDiscountViewModels : public QObject
{
    Q_OBJECT
private slots:
    void acceptMatrix_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("forEntity");
        QTest::addColumn<int>("deletedAt");
        QTest::addColumn<bool>("isActive");
        QTest::addColumn<QString>("schedule");
        QTest::addColumn<bool>("inReceipt");
        QTest::addColumn<bool>("inItem");

        const QString open = R"({"monday": [["09:00", "18:00"]]})";
        const QString closed = R"({"monday": [["18:00", "20:00"]]})";
        QTest::newRow("simple for a receipt, no schedule") << "simple" << "receipt" << 0 << true << "" << true << false;
        QTest::newRow("simple for an item, no schedule") << "simple" << "receipt_item" << 0 << true << "" << false << true;
        QTest::newRow("inactive still counts") << "simple" << "receipt" << 0 << false << "" << true << false;
        QTest::newRow("deleted is dropped") << "simple" << "receipt" << 7 << true << "" << false << false;
        QTest::newRow("for the menu") << "simple" << "menu" << 0 << true << "" << false << false;
        QTest::newRow("for a category") << "simple" << "menu_category" << 0 << true << "" << false << false;
        QTest::newRow("for no entity") << "simple" << "non_entity" << 0 << true << "" << false << false;
        QTest::newRow("client discount") << "client_simple" << "receipt" << 0 << true << "" << false << false;
        QTest::newRow("bonus") << "client_bonus" << "receipt_item" << 0 << true << "" << false << false;
        QTest::newRow("n plus one") << "n_plus_one" << "receipt" << 0 << true << "" << false << false;
        QTest::newRow("type letter case") << "Simple" << "receipt" << 0 << true << "" << false << false;
        QTest::newRow("target letter case") << "simple" << "Receipt" << 0 << true << "" << false << false;
        QTest::newRow("inside its window") << "simple" << "receipt" << 0 << true << open << true << false;
        QTest::newRow("outside its window") << "simple" << "receipt_item" << 0 << true << closed << false << false;
        QTest::newRow("schedule that is no JSON") << "simple" << "receipt_item" << 0 << true << "{monday" << false << true;
    }

    void acceptMatrix()
    {
        QFETCH(QString, type);
        QFETCH(QString, forEntity);
        QFETCH(int, deletedAt);
        QFETCH(bool, isActive);
        QFETCH(QString, schedule);
        QFETCH(bool, inReceipt);
        QFETCH(bool, inItem);

        PointDbFixture db(PointDbFixture::Migrated);
        QVERIFY(db.isReady());
        QSqlQuery insert(db.db());
        insert.prepare("INSERT INTO discount (id, type, name, percent, sum, entity, entity_io_type, calc_type, "
                       "\"for\", is_active, schedule, deleted_at) VALUES (5, ?, 'D', 10, 0, 'e', 'io', 'percent', "
                       "?, ?, ?, ?)");
        insert.addBindValue(type);
        insert.addBindValue(forEntity);
        insert.addBindValue(isActive);
        insert.addBindValue(schedule);
        insert.addBindValue(deletedAt ? QVariant(deletedAt) : QVariant());
        QVERIFY2(insert.exec(), qPrintable(insert.lastError().text()));

        FakeClock clock(monday(QTime(12, 0)));
        DiscountModel discounts;
        DiscountReceiptViewModel receipt;
        DiscountReceiptItemViewModel item;
        for (DiscountViewModel *proxy : {static_cast<DiscountViewModel *>(&receipt),
                                         static_cast<DiscountViewModel *>(&item)}) {
            proxy->setClock(clock.source());
            proxy->setSourceModel(&discounts);
        }
        QAbstractItemModelTester receiptTester(&receipt);
        QVERIFY(settle(discounts.update()));
        QCOMPARE(discounts.rowCount(), 1);
        QCOMPARE(receipt.rowCount(), inReceipt ? 1 : 0);
        QCOMPARE(item.rowCount(), inItem ? 1 : 0);
    }

    void rolesComeFromTheSourceByNumber()
    {
        PointDbFixture db(PointDbFixture::Migrated);
        QVERIFY(db.isReady());
        QVERIFY(db.exec("INSERT INTO discount (id, type, name, percent, sum, entity, entity_io_type, calc_type, "
                        "\"for\", schedule, description) VALUES (1, 'simple', 'D', 10, 0, 'e', 'io', 'percent', "
                        "'receipt', '{}', 'about')"));
        DiscountModel discounts;
        DiscountReceiptViewModel receipt;
        DiscountReceiptItemViewModel item;
        receipt.setSourceModel(&discounts);
        item.setSourceModel(&discounts);
        QVERIFY(settle(discounts.update()));

        QCOMPARE(receipt.roleNames().value(262), QByteArray("descriptionRole"));
        QCOMPARE(item.roleNames().value(262), QByteArray("description"));
        QCOMPARE(receipt.roleNames().size(), 16);
        QVERIFY(!receipt.roleNames().contains(273));
        const QModelIndex first = receipt.index(0, 0);
        QCOMPARE(first.data(262), QVariant("about"));
        QCOMPARE(first.data(272), QVariant(qint64(0)));
        QCOMPARE(first.data(273), QVariant("{}"));
    }

    // The minute timer judges the rows again when a window opens.
    void aWindowOpensAtTheMinute()
    {
        PointDbFixture db(PointDbFixture::Migrated);
        QVERIFY(db.isReady());
        QVERIFY(db.exec("INSERT INTO discount (id, type, name, percent, sum, entity, entity_io_type, calc_type, "
                        "\"for\", schedule) VALUES (1, 'simple', 'Lunch', 10, 0, 'e', 'io', 'percent', "
                        "'receipt', '{\"monday\": [[\"12:00\", \"14:00\"]]}'), (2, 'simple', 'Always', 5, 0, "
                        "'e', 'io', 'percent', 'receipt', '')"));
        FakeClock clock(monday(QTime(11, 59, 59, 950)));
        DiscountModel discounts;
        DiscountReceiptViewModel receipt;
        receipt.setClock(clock.source()); // re-arms for 50 ms of real time
        receipt.setSourceModel(&discounts);
        QVERIFY(settle(discounts.update()));
        QCOMPARE(ids(receipt), QVariantList({2}));

        clock.advance(1);
        QTRY_COMPARE(ids(receipt), QVariantList({1, 2}));
    }
};

VX4_REGISTER_TEST(TestDiscountViewModels)
#include "tst_discountviewmodels.moc"
