#include "entitytestdb.h"

#include "entities/client.h"
#include "entities/kegaction.h"
#include "entities/keg.h"
#include "entities/kkttask.h"
#include "entities/kkttaskraw.h"
#include "entities/maxlog.h"
#include "entities/menu.h"
#include "entities/menugrouprule.h"
#include "entities/nplusonetoclient.h"
#include "entities/order.h"
#include "entities/printertask.h"
#include "entities/receipt.h"
#include "entities/receiptfiscal.h"
#include "entities/receiptitem.h"
#include "entities/receiptitemrecipechange.h"
#include "entities/receiptitemstatusat.h"
#include "entities/receiptmanual.h"
#include "entities/receiptmanualitem.h"
#include "entities/receiptpayment.h"
#include "entities/shift.h"
#include "entities/shiftamount.h"
#include "entities/shifttransaction.h"
#include "entities/tablebooking.h"
#include "entities/tablebookingtotable.h"
#include "logic/maxlogslogic.h"
#include "repos/entityrepo.h"
#include "services/db/migrations/cumulativemigration/currentschema.h"
#include "shared/exceptions.h"
#include "patience.h"
#include "testrunner.h"

#include <QtTest>

namespace {
template<typename T>
bool finished(const QFuture<T> &future)
{
    return QTest::qWaitFor([&] { return future.isFinished(); }, kEventPatienceMs);
}

// A table with one untyped column per name of the record (SQLite keeps what
// it is given) and the record's key unique with replace, as the schema does.
template<typename T>
void createTableFor(const T &record)
{
    QStringList columns = record.columns();
    columns.removeDuplicates();
    for (QString &column : columns)
        column = QLatin1Char('`') + column + QLatin1Char('`');
    sqlOnGui(QStringLiteral("DROP TABLE IF EXISTS `%1`").arg(record.tableName()));
    sqlOnGui(QStringLiteral("CREATE TABLE `%1` (%2, UNIQUE(uuid) ON CONFLICT REPLACE)")
                 .arg(record.tableName(), columns.join(QLatin1String(", "))));
}

// Every property set to a value that is not its default: texts that carry a
// quote, a placeholder and parameter marks, integers beyond 32 bits.
template<typename T>
T everyPropertySet(int seed)
{
    T record;
    const QMetaObject &meta = T::staticMetaObject;
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        const QMetaProperty property = meta.property(i);
        const int n = seed * 100 + i;
        QVariant value;
        switch (property.metaType().id()) {
        case QMetaType::QString:
            value = QStringLiteral("it's %1 :x ? %2").arg(property.name()).arg(n);
            break;
        case QMetaType::Int:
            value = 1000 + n;
            break;
        case QMetaType::LongLong:
            value = 5000000000LL + n;
            break;
        case QMetaType::Double:
            value = n + 0.25;
            break;
        case QMetaType::Bool:
            value = true;
            break;
        }
        property.writeOnGadget(&record, value);
    }
    return record;
}

void setBase(SyncEntityV2 &record, int seed)
{
    record.uuid = QStringLiteral("u'%1").arg(seed);
    record.created_at = 1700000000 + seed;
    record.updated_at = 1700000100 + seed;
}

void setBase(SyncEntityV3 &record, int seed)
{
    record.uuid = QStringLiteral("u'%1").arg(seed);
    record.created_at = QStringLiteral("2024-01-0%1T10:00:00.000+00:00").arg(seed);
    record.updated_at = QStringLiteral("2024-01-0%1T11:00:00.000+00:00").arg(seed);
}

template<typename T>
QList<T> readAll()
{
    QList<T> records;
    QSqlQuery query = sqlOnGui(QStringLiteral("SELECT * FROM `%1` ORDER BY rowid")
                                   .arg(T().tableName()));
    while (query.next()) {
        T record;
        record.fromQuery(query);
        records.append(record);
    }
    return records;
}

// The record fits the table the schema gives it: every column exists, the
// duplicate base names are accepted, and the row reads back unchanged.
template<typename T>
void fitsSchema()
{
    T record = everyPropertySet<T>(4);
    setBase(record, 4);
    sqlOnGui(QStringLiteral("DROP TABLE IF EXISTS `%1`").arg(record.tableName()));
    const QString create = CurrentSchema::createStatement(record.tableName());
    QVERIFY2(!create.isEmpty(), qPrintable(record.tableName()));
    sqlOnGui(create);
    QFuture<void> insert = EntityRepo::insert(record);
    QVERIFY(finished(insert));
    insert.waitForFinished();
    const QList<T> stored = readAll<T>();
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored[0].toJson(), record.toJson());
}

// Insert -> fromQuery gives back the same record; a second insert of the same
// key replaces the row.
template<typename T>
void roundTrip()
{
    T first = everyPropertySet<T>(1);
    setBase(first, 1);
    T second = everyPropertySet<T>(2);
    setBase(second, 2);
    createTableFor(first);

    QVERIFY(finished(EntityRepo::insert(QList<T>{first, second})));
    QList<T> stored = readAll<T>();
    QCOMPARE(stored.size(), 2);
    QCOMPARE(stored[0].toJson(), first.toJson());
    QCOMPARE(stored[1].toJson(), second.toJson());
    QVERIFY(stored[0].isValid());
    QCOMPARE(stored[0].changed_mask, qint64(0));

    T replacement = T();
    replacement.fromJson(second.toJson());
    const QMetaProperty last = T::staticMetaObject.property(T::staticMetaObject.propertyCount() - 1);
    last.writeOnGadget(&replacement, first.toJson().value(QLatin1String(last.name())).toVariant());
    auto single = EntityRepo::insert(replacement);
    QVERIFY(finished(single));
    stored = readAll<T>();
    QCOMPARE(stored.size(), 2);
    QCOMPARE(stored[1].toJson(), replacement.toJson());
}

// The two checks of every gadget record, one row per record.
struct RecordChecks
{
    const char *name;
    Check roundTrip;
    Check fitsSchema;
};

template<typename T>
RecordChecks checksOf(const char *name)
{
    return {name, roundTrip<T>, fitsSchema<T>};
}

void addRecordRows(Check RecordChecks::*check)
{
    static const QList<RecordChecks> records = {
        checksOf<Order>("Order"),
        checksOf<Client>("Client"),
        checksOf<Receipt>("Receipt (own times)"),
        checksOf<ReceiptItem>("ReceiptItem"),
        checksOf<ReceiptPayment>("ReceiptPayment"),
        checksOf<ReceiptFiscal>("ReceiptFiscal"),
        checksOf<ReceiptItemStatusAt>("ReceiptItemStatusAt"),
        checksOf<Shift>("Shift (own times)"),
        checksOf<ShiftAmount>("ShiftAmount"),
        checksOf<ShiftTransaction>("ShiftTransaction"),
        checksOf<ReceiptManual>("ReceiptManual"),
        checksOf<ReceiptManualItem>("ReceiptManualItem"),
        checksOf<Menu>("Menu (own times)"),
        checksOf<MenuGroupRule>("MenuGroupRule (own uuid)"),
        checksOf<NPlusOneToClient>("NPlusOneToClient (own uuid)"),
        checksOf<TableBooking>("TableBooking (own uuid)"),
        checksOf<TableBookingToTable>("TableBookingToTable (own uuid)"),
        checksOf<Keg>("Keg"),
        checksOf<KegAction>("KegAction"),
        checksOf<KktTask>("KktTask (own uuid)"),
        checksOf<KktTaskRaw>("KktTaskRaw (own uuid)"),
        checksOf<PrinterTask>("PrinterTask (own uuid)"),
        checksOf<MaxLog>("MaxLog"),
        checksOf<ReceiptItemRecipeChange>("ReceiptItemRecipeChange (own times)"),
    };
    QTest::addColumn<Check>("check");
    for (const RecordChecks &record : records)
        QTest::newRow(record.name) << record.*check;
}
}

// The generic insert against real SQLite tables, and reading rows back.
class TestEntityRepo : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(entityTestDatabase().isOpen()); }

    void roundTrips_data() { addRecordRows(&RecordChecks::roundTrip); }
    void roundTrips()
    {
        QFETCH(Check, check);
        check();
    }

    void recordsFitTheSchema_data() { addRecordRows(&RecordChecks::fitsSchema); }
    void recordsFitTheSchema()
    {
        QFETCH(Check, check);
        check();
    }

    void emptyValuesReadBackEmpty()
    {
        TableBooking booking;
        booking.uuid = QStringLiteral("b1");
        createTableFor(booking);
        QVERIFY(finished(EntityRepo::insert(booking)));
        QSqlQuery raw = sqlOnGui(QStringLiteral(
            "SELECT comment IS NULL, number_guests IS NULL, deleted_at IS NULL, uuid FROM table_booking"));
        QVERIFY(raw.next());
        QVERIFY(raw.value(0).toBool() && raw.value(1).toBool() && raw.value(2).toBool());
        QCOMPARE(raw.value(3).toString(), QStringLiteral("b1"));
        const QList<TableBooking> stored = readAll<TableBooking>();
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored[0].toJson(), booking.toJson());
        QVERIFY(stored[0].comment.isEmpty());
    }

    void listIsOneStatement()
    {
        QCOMPARE(EntityRepo::statement(QStringLiteral("order"), {"a", "b"}, QStringLiteral("(1,'%1'), (2,'%2')")),
                 QStringLiteral("INSERT INTO `order` (a, b) VALUES (1,'%1'), (2,'%2');"));

        // Either every row is written or none.
        sqlOnGui(QStringLiteral("DROP TABLE IF EXISTS keg_action"));
        sqlOnGui(QStringLiteral(
            "CREATE TABLE keg_action (id INTEGER, uuid TEXT NOT NULL, keg_uuid TEXT NOT NULL, "
            "type TEXT NOT NULL, quantity INTEGER, receipt_item_uuid TEXT, tap_id INTEGER, "
            "created_by INTEGER, created_at INTEGER, updated_at INTEGER, deleted_at INTEGER, "
            "UNIQUE(uuid) ON CONFLICT REPLACE)"));
        QList<KegAction> actions(3);
        for (int i = 0; i < actions.size(); ++i) {
            actions[i].uuid = QStringLiteral("a%1").arg(i);
            actions[i].keg_uuid = QStringLiteral("k");
            actions[i].type = KegActionType::SPILL;
        }
        actions[2].type.clear(); // NULL in a NOT NULL column
        QFuture<void> failing = EntityRepo::insert(actions);
        QVERIFY(finished(failing));
        bool failed = false;
        try {
            failing.waitForFinished();
        } catch (const DBException &e) {
            failed = true;
            QVERIFY(!e.description().isEmpty());
        }
        QVERIFY(failed);
        QCOMPARE(readAll<KegAction>().size(), 0);

        actions[2].type = KegActionType::SALE;
        actions[1].uuid = actions[0].uuid; // the later row replaces the earlier
        QVERIFY(finished(EntityRepo::insert(actions)));
        const QList<KegAction> stored = readAll<KegAction>();
        QCOMPARE(stored.size(), 2);
        QCOMPARE(stored[0].uuid, QStringLiteral("a0"));
        QCOMPARE(stored[1].type, KegActionType::SALE);

        // Values are bound, so a text reaches the row exactly as it was sent:
        // quotes, a "%1" and a NUL character included.
        const QString typed = QStringLiteral("k' OR '1'='1 %1 ") + QChar(0) + QStringLiteral(" end");
        KegAction odd = actions[0];
        odd.keg_uuid = typed;
        QVERIFY(finished(EntityRepo::insert(odd)));
        QCOMPARE(readAll<KegAction>().constLast().keg_uuid, typed); // a replaced row moves last

        // A list longer than one statement may bind is written in several
        // statements that still stand or fall together.
        const int longList = EntityRepo::MaxBoundValues / int(actions[0].columns().size()) + 5;
        QList<KegAction> many(longList, actions[0]);
        for (int i = 0; i < many.size(); ++i)
            many[i].uuid = QStringLiteral("long%1").arg(i);
        many.last().type.clear();
        QFuture<void> longFailing = EntityRepo::insert(many);
        QVERIFY(finished(longFailing));
        QVERIFY_THROWS_EXCEPTION(DBException, longFailing.waitForFinished());
        QCOMPARE(readAll<KegAction>().size(), 2);
        many.last().type = KegActionType::SALE;
        QVERIFY(finished(EntityRepo::insert(many)));
        QCOMPARE(readAll<KegAction>().size(), 2 + longList);
    }

    void emptyListRunsNothing()
    {
        // The table does not exist: running any statement would fail.
        QFuture<void> none = EntityRepo::insert(QList<Order>{});
        QVERIFY(none.isFinished());
        none.waitForFinished();
    }

    void keywordTableNameAndOwnUuidTwice()
    {
        Order order = everyPropertySet<Order>(3);
        order.uuid = QStringLiteral("o1");
        createTableFor(order); // table "order"
        QVERIFY(finished(EntityRepo::insert(order)));
        QCOMPARE(readAll<Order>().value(0).uuid, QStringLiteral("o1"));

        sqlOnGui(QStringLiteral("DROP TABLE IF EXISTS table_booking"));
        sqlOnGui(QStringLiteral("CREATE TABLE table_booking (uuid TEXT NOT NULL, order_uuid TEXT, "
                                "number_guests INTEGER, start_at TEXT, end_at TEXT, "
                                "min_order_amount INTEGER, phone_number TEXT, name TEXT, comment TEXT, "
                                "created_by INTEGER, deleted_at TEXT, created_at TEXT NOT NULL, "
                                "updated_at TEXT NOT NULL, UNIQUE(uuid) ON CONFLICT REPLACE)"));
        TableBooking keyless; // the first of its two uuid values is NULL
        QFuture<void> failing = EntityRepo::insert(keyless);
        QVERIFY(finished(failing));
        QVERIFY_THROWS_EXCEPTION(DBException, failing.waitForFinished());
    }

    void maxLogsOfOrder()
    {
        sqlOnGui(QStringLiteral("DROP TABLE IF EXISTS max_logs"));
        sqlOnGui(QStringLiteral(
            "CREATE TABLE max_logs (id INTEGER PRIMARY KEY AUTOINCREMENT, uuid TEXT NOT NULL, "
            "order_uuid TEXT NOT NULL, request_id TEXT, sign TEXT, session_id TEXT, "
            "is_adult BOOLEAN, response_is_ok BOOLEAN, response_body TEXT, "
            "created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL, "
            "UNIQUE(uuid) ON CONFLICT REPLACE)"));
        const QString order = QStringLiteral("o' OR '1'='1");
        QList<MaxLog> logs(3);
        for (int i = 0; i < logs.size(); ++i) {
            logs[i].uuid = QStringLiteral("m%1").arg(i);
            logs[i].order_uuid = order;
            logs[i].is_adult = logs[i].response_is_ok = true;
            logs[i].created_at = logs[i].updated_at = 1700000000;
        }
        logs[1].is_adult = false;
        logs[2].order_uuid = QStringLiteral("other");
        QVERIFY(finished(EntityRepo::insert(logs)));

        MaxLogsLogic logic;
        QFuture<QList<MaxLog>> adult = logic.orderMaxLogs(order);
        QVERIFY(finished(adult));
        QCOMPARE(adult.result().size(), 1);
        const MaxLog found = adult.result().first();
        QCOMPARE(found.uuid, QStringLiteral("m0"));
        QVERIFY(found.id > 0); // a new log is numbered by the database
        QVERIFY(found.sign.isEmpty());
        QVERIFY(found.is_adult && found.response_is_ok);

        QFuture<QList<MaxLog>> none = logic.orderMaxLogs(QStringLiteral("o"));
        QVERIFY(finished(none));
        QVERIFY(none.result().isEmpty());
    }
};

VX4_REGISTER_TEST(TestEntityRepo)
#include "tst_entityrepo.moc"
