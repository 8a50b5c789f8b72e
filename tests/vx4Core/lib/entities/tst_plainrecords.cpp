#include "entitytestdb.h"

#include "entities/barcode.h"
#include "entities/chzlog.h"
#include "entities/client.h"
#include "entities/discount.h"
#include "entities/discountstep.h"
#include "entities/kktpaymentobject.h"
#include "entities/legalentity.h"
#include "entities/menu.h"
#include "entities/menucategories.h"
#include "entities/orderstatus.h"
#include "entities/paymenttype.h"
#include "entities/financecategory.h"
#include "entities/promoimage.h"
#include "entities/recipechange.h"
#include "entities/recipechangeto.h"
#include "entities/table.h"
#include "entities/tap.h"
#include "entities/user.h"
#include "entities/warehousewriteoffreason.h"
#include "repos/entityrepo.h"
#include "patience.h"
#include "testrunner.h"

#include <QtTest>

namespace {
// The record read from the one row of `select`.
template<typename T>
T readRow(const QString &select)
{
    QSqlQuery query = sqlOnGui(select);
    query.next();
    T record;
    record.fromQuery(query);
    return record;
}
}

// The hand-read reference records and the two hand-written synchronised ones.
class TestPlainRecords : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(entityTestDatabase().isOpen()); }

    void defaults()
    {
        QVERIFY(User().is_active);
        QVERIFY(!User().isValid());
        QVERIFY(PaymentType().is_active && !PaymentType().is_fiscal);
        const FinanceCategory category;
        QVERIFY(!category.is_active && !category.allow_replenishment && !category.allow_expense
                && !category.allow_transfer);
        QVERIFY(WarehouseWriteoffReason().for_writeoff && !WarehouseWriteoffReason().for_receipt_item);
        QVERIFY(Discount().is_replenishment_with_expense_bonus && !Discount().isValid());
        QVERIFY(RecipeChange().is_active && RecipeChangeTo().is_active);
        QVERIFY(Client().is_male && Client().is_active && !Client().isValid());
        const Menu menu;
        QCOMPARE(menu.max_discount_percent, 100.0);
        QCOMPARE(menu.max_expense_bonus_percent, 100.0);
        QCOMPARE(menu.max_replenishment_bonus_percent, 100.0);
        QCOMPARE(menu.price, 0);
        QVERIFY(!menu.isValid());
    }

    void rows_data()
    {
        QTest::addColumn<Check>("check");
        QTest::newRow("order status with NULL id is invalid") << Check([] {
            const auto s = readRow<OrderStatus>("SELECT NULL AS id, 'ready' AS name, 1 AS is_active");
            QVERIFY(!s.isValid());
            QCOMPARE(s.name, QStringLiteral("ready"));
            QVERIFY(s.is_active);
        });
        QTest::newRow("a missing is_active column reads false, also where the default is true")
            << Check([] {
                   const auto u = readRow<User>("SELECT 3 AS id, '1234' AS pin, 1700000000 AS created_at");
                   QVERIFY(u.isValid());
                   QVERIFY(!u.is_active);
                   QCOMPARE(u.pin, QStringLiteral("1234"));
                   QCOMPARE(u.created_at, qint64(1700000000));
                   QVERIFY(!readRow<WarehouseWriteoffReason>("SELECT 1 AS id, NULL AS for_writeoff").for_writeoff);
               });
        QTest::newRow("discount: column for, NULL replenishment flag is false") << Check([] {
            const auto d = readRow<Discount>(
                "SELECT 5 AS id, 'receipt_item' AS \"for\", NULL AS is_replenishment_with_expense_bonus, "
                "'n_plus_one' AS type");
            QCOMPARE(d.for_entity, QStringLiteral("receipt_item"));
            QVERIFY(!d.is_replenishment_with_expense_bonus);
            QCOMPARE(d.type, DiscountType::N_PLUS_ONE);
        });
        QTest::newRow("discount step from some columns only") << Check([] {
            const auto s = readRow<DiscountStep>("SELECT 2 AS id, 7 AS percent");
            QCOMPARE(s.percent, 7);
            QCOMPARE(s.up_amount + s.discount_id + s.step, 0);
            QCOMPARE(s.created_at, qint64(0));
        });
        QTest::newRow("recipe change is active unless a value says otherwise") << Check([] {
            QVERIFY(readRow<RecipeChange>("SELECT 1 AS id, NULL AS is_active").is_active);
            QVERIFY(!readRow<RecipeChange>("SELECT 1 AS id, 0 AS is_active").is_active);
            QVERIFY(readRow<RecipeChangeTo>("SELECT 1 AS id").is_active);
            QVERIFY(!readRow<RecipeChangeTo>("SELECT 1 AS id, 0 AS is_active").is_active);
        });
        QTest::newRow("numbers kept as text read as numbers") << Check([] {
            QCOMPARE(readRow<MenuCategories>("SELECT 1 AS id, '12' AS parent_id").parent_id, 12);
            QCOMPARE(readRow<MenuCategories>("SELECT 1 AS id, 'abc' AS parent_id").parent_id, 0);
            QCOMPARE(readRow<KktPaymentObject>("SELECT 1 AS id, '33' AS system_code").system_code, 33);
        });
        QTest::newRow("legal entity keeps a present-day time") << Check([] {
            QCOMPARE(readRow<LegalEntity>("SELECT 1 AS id, 1717171717 AS created_at").created_at,
                     qint64(1717171717));
        });
        QTest::newRow("table: NULL coordinates and texts read as 0 and empty") << Check([] {
            const auto t = readRow<Table>("SELECT 4 AS id, NULL AS x, 2.5 AS y, NULL AS shape");
            QVERIFY(t.isValid());
            QCOMPARE(t.x, 0.0);
            QCOMPARE(t.y, 2.5);
            QVERIFY(t.shape.isEmpty() && t.hall_uuid.isEmpty());
            QVERIFY(!readRow<Table>("SELECT 0 AS id").isValid());
        });
        QTest::newRow("barcode value as bytes") << Check([] {
            QCOMPARE(readRow<Barcode>("SELECT 1 AS id, '4601234567890' AS barcode").barcode,
                     QByteArray("4601234567890"));
        });
        QTest::newRow("a query without a current row gives an invalid record") << Check([] {
            QSqlQuery query = sqlOnGui("SELECT 1 AS id WHERE 0");
            OrderStatus status;
            status.fromQuery(query);
            QVERIFY(!status.isValid());
        });
    }
    void rows()
    {
        QFETCH(Check, check);
        check();
    }

    void tapRendering_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("name");
        QTest::addColumn<qlonglong>("deletedAt");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QJsonValue>("jsonId");
        QTest::addColumn<QJsonValue>("jsonDeleted");
        QTest::newRow("empty id is NULL, an empty name still quoted")
            << "" << "" << 0LL << "(NULL, '', 3, 100, 200, NULL)" << QJsonValue() << QJsonValue();
        QTest::newRow("quote doubled in SQL only")
            << "7" << "Bar's tap" << 5LL << "('7', 'Bar''s tap', 3, 100, 200, 5)" << QJsonValue("7")
            << QJsonValue(5);
    }
    void tapRendering()
    {
        QFETCH(QString, id);
        QFETCH(QString, name);
        QFETCH(qlonglong, deletedAt);
        QFETCH(QString, row);
        QFETCH(QJsonValue, jsonId);
        QFETCH(QJsonValue, jsonDeleted);
        Tap tap;
        tap.id = id;
        tap.name = name;
        tap.created_by = 3;
        tap.created_at = 100;
        tap.updated_at = 200;
        tap.deleted_at = deletedAt;
        QCOMPARE(tap.sqlValues(), row);
        const QJsonObject json = tap.toJson();
        QCOMPARE(json.value("id"), jsonId);
        QCOMPARE(json.value("name"), QJsonValue(name));
        QCOMPARE(json.value("deleted_at"), jsonDeleted);

        Tap back;
        back.fromJson(json);
        QCOMPARE(back.toJson(), json);
        QCOMPARE(back.sqlValues(), row);
    }

    void tapFromRows()
    {
        QVERIFY(!Tap(sqlOnGui("SELECT 1 AS id WHERE 0")).isValid());
        const Tap tap(sqlOnGui("SELECT 9 AS id, 'Left' AS name, 'soon' AS created_at"));
        QCOMPARE(tap.id, QStringLiteral("9"));
        QCOMPARE(tap.name, QStringLiteral("Left"));
        QCOMPARE(tap.created_at, qint64(0));
        QVERIFY(tap.uuid.isEmpty());
        Tap wiped = tap;
        wiped.fromJson(QJsonObject{{"name", 5}});
        QVERIFY(wiped.id.isEmpty() && wiped.name.isEmpty());
    }

    void chzLog()
    {
        const ChzLog log(QStringLiteral("r1"), qint64(86400), QStringLiteral("  c'1 \n"), QString(),
                         QStringLiteral("2"));
        QCOMPARE(log.code, QStringLiteral("c'1"));
        QCOMPARE(log.sqlValues(), QStringLiteral("('r1', '86400', 'c''1', NULL, '2', 0)"));
        QCOMPARE(log.toJson().value("inst"), QJsonValue(QString()));
        QCOMPARE(log.tableName(), ChzLog::TABLE_NAME);
        QVERIFY(!ChzLog().isValid());
        QCOMPARE(ChzLog().sqlValues(), QStringLiteral("('', '', '', NULL, NULL, 0)"));

        sqlOnGui("DROP TABLE IF EXISTS chz_logs");
        sqlOnGui("CREATE TABLE IF NOT EXISTS chz_logs (req_id TEXT PRIMARY KEY,req_timestamp TEXT NOT "
                 "NULL,code TEXT NOT NULL,inst TEXT,version TEXT,is_sync INTEGER NOT NULL)");
        QFuture<void> insert = EntityRepo::insert(log);
        QVERIFY(QTest::qWaitFor([&] { return insert.isFinished(); }, kEventPatienceMs));
        insert.waitForFinished();
        const ChzLog back = readRow<ChzLog>("SELECT * FROM chz_logs");
        QCOMPARE(back.toJson(), log.toJson());
        ChzLog fromBody;
        fromBody.fromJson(log.toJson());
        QCOMPARE(fromBody.sqlValues(), log.sqlValues());
    }

    void promoImage_data()
    {
        QTest::addColumn<QString>("schedule");
        QTest::addColumn<QJsonObject>("expected");
        const QJsonObject monday{{"monday", QJsonArray{QJsonArray{"09:00", "12:00"}}}};
        QTest::newRow("object") << R"({"monday":[["09:00","12:00"]]})" << monday;
        QTest::newRow("array") << "[]" << QJsonObject();
        QTest::newRow("unparsable") << "{monday" << QJsonObject();
    }
    void promoImage()
    {
        QFETCH(QString, schedule);
        QFETCH(QJsonObject, expected);
        QSqlQuery query(entityTestDatabase());
        QVERIFY(query.prepare("SELECT 'p1' AS uuid, 1 AS is_queue, '2024-05-01T10:00:00' AS start_at, "
                              "NULL AS end_at, :schedule AS schedule, 15 AS timeout"));
        query.bindValue(":schedule", schedule);
        QVERIFY(query.exec() && query.next());
        PromoImage image;
        image.fromQuery(query);
        QVERIFY(image.isValid());
        QCOMPARE(image.schedule, expected);
        const QJsonObject json = image.toJson();
        QCOMPARE(json.value("start_at"), QJsonValue("2024-05-01T10:00:00"));
        QCOMPARE(json.value("end_at"), QJsonValue(""));
        QCOMPARE(json.value("is_queue"), QJsonValue(true));
        QCOMPARE(json.value("timeout"), QJsonValue(15));
        QCOMPARE(json.value("schedule"), QJsonValue(expected));
    }
};

VX4_REGISTER_TEST(TestPlainRecords)
#include "tst_plainrecords.moc"
