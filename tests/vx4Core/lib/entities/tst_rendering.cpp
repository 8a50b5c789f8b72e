#include "entities/kkttask.h"
#include "entities/menugrouprule.h"
#include "entities/nplusonetoclient.h"
#include "entities/order.h"
#include "entities/receipt.h"
#include "entities/receiptitem.h"
#include "entities/receiptitemstatusat.h"
#include "entities/shift.h"
#include "entities/shiftamount.h"
#include "entities/shifttransaction.h"
#include "entities/tablebooking.h"
#include "testrunner.h"

#include <QtTest>
#include <cmath>
#include <limits>

namespace {
// The value-row rendered as a list, so a row can be checked by position.
QStringList values(const QString &row)
{
    return row.mid(1, row.size() - 2).split(QLatin1Char(','));
}

QJsonObject object(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

ShiftAmount exampleAmount()
{
    ShiftAmount amount;
    amount.shift_uuid = QStringLiteral("s1");
    amount.legal_entity_id = 5;
    amount.type = QStringLiteral("cash");
    amount.uuid = QStringLiteral("u1");
    amount.created_at = 100;
    amount.updated_at = 250;
    return amount;
}
}

// The one rendering of records as SQL value rows, full bodies and change bodies.
class TestEntityRendering : public QObject
{
    Q_OBJECT
private slots:
    void valueRows_data()
    {
        QTest::addColumn<QString>("rendered");
        QTest::addColumn<QString>("expected");

        QTest::newRow("stored 0 is NULL, STORED false 0 is 0, empty text NULL, tail never NULL")
            << exampleAmount().sqlValues() << "(NULL,'s1',5,'cash',0,NULL,'u1',100,250)";

        Order order;
        order.uuid = QStringLiteral("o1");
        order.comment = QStringLiteral("it's");
        order.is_delivery = true;
        QTest::newRow("order: quote doubled, booleans 1/0, number_guests 0 kept")
            << order.sqlValues()
            << "(NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,'it''s',0,0,0,0,1,0,"
               "NULL,NULL,NULL,'o1',0,0)";

        Order hostile;
        hostile.uuid = QStringLiteral("a'b%1");
        hostile.number = QStringLiteral("'); DROP TABLE x; --");
        QTest::newRow("quote and %1 inside the uuid tail and a text stay inside their literal")
            << hostile.sqlValues().section(QLatin1Char(','), 4, 4) + QLatin1Char('|')
                   + hostile.sqlValues().section(QLatin1Char(','), -3, -3)
            << "'''); DROP TABLE x; --'|'a''b%1'";

        ShiftTransaction transaction;
        QTest::newRow("transaction without category: NULL category, 0 for the STORED false ints")
            << transaction.sqlValues() << "(NULL,NULL,NULL,NULL,0,0,NULL,0,0,0,0,NULL,'',0,0)";

        ReceiptItemStatusAt statusAt;
        statusAt.preparing_at = 1700000000;
        statusAt.created_by = 7;
        QTest::newRow("status times: ready_at not yet is NULL") << statusAt.sqlValues()
                                                                << "(NULL,NULL,1700000000,NULL,7,NULL,'',0,0)";

        ReceiptItem item;
        item.quantity = 2.5;
        item.discount_base_percent = 0.1;
        QTest::newRow("doubles in the shortest form, 0 as 0")
            << values(item.sqlValues()).mid(11, 7).join(QLatin1Char(',')) << "2.5,0,0,0,0,0,0.1";

        ReceiptItem broken;
        broken.quantity = std::numeric_limits<double>::quiet_NaN();
        broken.discount_base_percent = std::numeric_limits<double>::infinity();
        QTest::newRow("a non-finite double is NULL")
            << values(broken.sqlValues())[11] + QLatin1Char(',') + values(broken.sqlValues())[17]
            << "NULL,NULL";

        Order late;
        late.closed_at = 5000000000LL;
        QTest::newRow("64-bit time kept whole") << values(late.sqlValues())[5] << "5000000000";

        TableBooking booking;
        booking.uuid = QStringLiteral("b1");
        booking.start_at = QStringLiteral("2024-05-01 18:00");
        booking.created_at = QStringLiteral("2024-05-01T10:00:00.000+00:00");
        booking.updated_at = QStringLiteral("it's");
        QTest::newRow("V3: own uuid once, 0 ints NULL, text times quoted and escaped")
            << booking.sqlValues()
            << "('b1',NULL,NULL,'2024-05-01 18:00',NULL,NULL,NULL,NULL,NULL,NULL,NULL,"
               "'2024-05-01T10:00:00.000+00:00','it''s')";

        NPlusOneToClient counter;
        counter.remain_quantity = 2.5;
        QTest::newRow("V3 defaults: an own empty uuid NULL, empty times ''; doubles never NULL")
            << counter.sqlValues() << "(NULL,NULL,NULL,0,2.5,NULL,'','')";

        MenuGroupRule rule;
        QTest::newRow("rule: own uuid once, stored is_include 0 is NULL, created_by 0 is 0")
            << rule.sqlValues() << "(NULL,NULL,NULL,NULL,NULL,NULL,NULL,0,NULL,'','')";

        KktTask task;
        task.uuid = QStringLiteral("t1");
        QTest::newRow("task: own uuid once, attempts 0 and false as 0, codes NULL")
            << task.sqlValues()
            << "('t1',NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,0,NULL,NULL,NULL,NULL,0,"
               "NULL,NULL,0,0)";
    }
    void valueRows()
    {
        QFETCH(QString, rendered);
        QFETCH(QString, expected);
        QCOMPARE(rendered, expected);
    }

    // A record that declares a base column itself lists it once, at its own
    // place, with its own rendering (what SQLite kept when it stood twice).
    void ownBaseNamesStandOnceInColumns_data()
    {
        // The row a bound insert (received rows) sends, as TableBatch builds it.
        const auto boundRow = [](const auto &record) {
            return GadgetEngine<SyncEntityV2>::sqlBindValues(
                record, std::decay_t<decltype(record)>::staticMetaObject, &record);
        };
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QVariantList>("boundRow");
        QTest::addColumn<QList<int>>("positions");   // 1-based
        QTest::addColumn<QStringList>("expected");   // rendered value at each position

        Receipt receipt;
        receipt.uuid = QStringLiteral("r1");
        receipt.updated_at = 42;
        QTest::newRow("receipt: created_at 19, updated_at 21")
            << receipt.columns() << receipt.sqlValues() << boundRow(receipt)
            << QList<int>{19, 21} << QStringList{"NULL", "42"};

        Shift shift;
        shift.created_at = 100;
        QTest::newRow("shift: created_at 12, updated_at 13")
            << shift.columns() << shift.sqlValues() << boundRow(shift)
            << QList<int>{12, 13} << QStringList{"100", "NULL"};

        KktTask task;
        QTest::newRow("task: uuid 1, empty uuid NULL")
            << task.columns() << task.sqlValues() << boundRow(task) << QList<int>{1}
            << QStringList{"NULL"};
    }
    void ownBaseNamesStandOnceInColumns()
    {
        QFETCH(QStringList, columns);
        QFETCH(QString, row);
        QFETCH(QVariantList, boundRow);
        QFETCH(QList<int>, positions);
        QFETCH(QStringList, expected);
        const QStringList rendered = values(row);
        QCOMPARE(rendered.size(), columns.size());
        QCOMPARE(boundRow.size(), columns.size());
        QCOMPARE(QSet<QString>(columns.cbegin(), columns.cend()).size(), columns.size());
        for (const char *base : {"uuid", "created_at", "updated_at"})
            QCOMPARE(columns.count(QLatin1String(base)), 1);
        for (int i = 0; i < positions.size(); ++i)
            QCOMPARE(rendered[positions[i] - 1], expected[i]);
    }

    void bodies_data()
    {
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<QJsonObject>("expected");

        QTest::newRow("full body: stored 0 and empty text null, STORED false 0 a number")
            << exampleAmount().toJson()
            << object(R"({"amount":0,"created_at":100,"deleted_at":null,"id":null,
                          "legal_entity_id":5,"shift_uuid":"s1","type":"cash",
                          "updated_at":250,"uuid":"u1"})");

        ShiftAmount marked;
        marked.set_amount(0);
        QTest::newRow("change body: a setter marks its property even with the same value")
            << marked.toChangedJson()
            << object(R"({"amount":0,"created_at":0,"updated_at":0,"uuid":""})");

        ShiftAmount fresh;
        fresh.set_uuid(QStringLiteral("u"));
        fresh.set_updated_at(9);
        QTest::newRow("change body of a fresh record: only the base names, base setters mark nothing")
            << fresh.toChangedJson() << object(R"({"created_at":0,"updated_at":9,"uuid":"u"})");

        Order order;
        order.comment = QStringLiteral("it's");
        order.closed_at = 5000000000LL;
        order.set_closed_at(order.closed_at);
        order.set_comment(order.comment);
        order.set_is_paid(false);
        order.set_discount_id(0);
        QTest::newRow("change body: 64-bit times stay whole, quotes untouched, stored 0 null")
            << order.toChangedJson()
            << QJsonObject{{"closed_at", 5000000000LL}, {"comment", "it's"}, {"is_paid", false},
                           {"discount_id", QJsonValue()}, {"created_at", 0}, {"updated_at", 0},
                           {"uuid", ""}};

        Receipt receipt;
        receipt.set_total_amount(0);
        QTest::newRow("receipt change body: own times as numbers, unmarked, once each")
            << receipt.toChangedJson()
            << object(R"({"total_amount":0,"created_at":0,"updated_at":0,"uuid":""})");

        KktTask task;
        task.set_uuid(QStringLiteral("t1"));
        task.set_status(KktTaskStatus::NEW);
        QTest::newRow("own uuid: one key, the own value")
            << task.toChangedJson()
            << object(R"({"uuid":"t1","status":"new","created_at":0,"updated_at":0})");

        TableBooking booking;
        booking.set_comment(QString());
        booking.set_number_guests(0);
        QTest::newRow("V3 change body: text times as strings, empty uuid a string")
            << booking.toChangedJson()
            << object(R"({"comment":null,"number_guests":null,"uuid":"","created_at":"",
                          "updated_at":""})");

        ReceiptItem item;
        item.quantity = std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("a non-finite double is null in the full body")
            << QJsonObject{{"quantity", item.toJson().value("quantity")}}
            << object(R"({"quantity":null})");
    }
    void bodies()
    {
        QFETCH(QJsonObject, body);
        QFETCH(QJsonObject, expected);
        QCOMPARE(body, expected);
    }

    void maskBitsFollowPropertyIndex()
    {
        Order order;
        order.set_status(QStringLiteral("packaged"));
        QCOMPARE(order.changed_mask, qint64(1) << 18);
        order.set_id(1);
        QCOMPARE(order.changed_mask, (qint64(1) << 18) | 1);

        // Copies carry the mask; reading a row or a body adds nothing.
        Order copy = order;
        QCOMPARE(copy.changed_mask, order.changed_mask);
        copy.fromJson(order.toJson());
        QCOMPARE(copy.changed_mask, order.changed_mask);

        // An own base name is an ordinary property of the record: it marks.
        KktTask task;
        task.set_uuid(QStringLiteral("t"));
        QCOMPARE(task.changed_mask, qint64(1));
        Shift shift;
        shift.set_updated_at(5);
        QCOMPARE(shift.changed_mask, qint64(1) << 12);
        QCOMPARE(shift.SyncEntityV2::updated_at, qint64(0));
    }

    void fromJson_data()
    {
        QTest::addColumn<QJsonObject>("input");
        QTest::addColumn<QJsonObject>("expected"); // the record's full body afterwards

        QTest::newRow("V2 time given as text reads as 0, a fraction too")
            << object(R"({"uuid":"u","created_at":"1700000000","updated_at":1.5})")
            << object(R"({"uuid":"u","created_at":0,"updated_at":0,"amount":0,"deleted_at":null,
                          "id":null,"legal_entity_id":null,"shift_uuid":null,"type":null})");
        QTest::newRow("null and unknown keys change nothing; a non-text uuid is empty")
            << object(R"({"uuid":5,"amount":null,"legal_entity_id":"7","bogus":1,
                          "deleted_at":5000000000})")
            << object(R"({"uuid":"","created_at":0,"updated_at":0,"amount":0,
                          "deleted_at":5000000000,"id":null,"legal_entity_id":7,
                          "shift_uuid":null,"type":null})");
        QTest::newRow("a value that does not convert leaves the property")
            << object(R"({"uuid":"u","legal_entity_id":"abc","type":{"a":1}})")
            << object(R"({"uuid":"u","created_at":0,"updated_at":0,"amount":0,
                          "deleted_at":null,"id":null,"legal_entity_id":null,"shift_uuid":null,
                          "type":null})");
    }
    void fromJson()
    {
        QFETCH(QJsonObject, input);
        QFETCH(QJsonObject, expected);
        ShiftAmount amount;
        amount.fromJson(input);
        QCOMPARE(amount.toJson(), expected);
        QCOMPARE(amount.changed_mask, qint64(0));
    }

    void ownTimesFromJsonLandInTheOwnProperty()
    {
        Receipt receipt;
        receipt.fromJson(object(R"({"uuid":"r","created_at":100,"updated_at":200})"));
        QCOMPARE(receipt.created_at, qint64(100));
        QCOMPARE(receipt.updated_at, qint64(200));
        QCOMPARE(receipt.SyncEntityV2::created_at, qint64(0));
        QVERIFY(receipt.isValid());

        TableBooking booking;
        booking.fromJson(object(R"({"uuid":"b","created_at":"c","updated_at":"u"})"));
        QCOMPARE(booking.uuid, QStringLiteral("b"));
        QVERIFY(booking.SyncEntityV3::uuid.isEmpty());
        QCOMPARE(booking.created_at, QStringLiteral("c"));
        QVERIFY(booking.isValid());
    }

    void defaults()
    {
        QVERIFY(!Order().isValid());
        QVERIFY(!KktTask().isValid());
        QVERIFY(!TableBooking().isValid());
        KktTask task;
        task.SyncEntityV2::uuid = QStringLiteral("inherited"); // the own uuid decides
        QVERIFY(!task.isValid());
        // The form the core writes text times in.
        QVERIFY(QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}\+00:00$)"))
                    .match(SyncEntityV3::now())
                    .hasMatch());
    }
};

VX4_REGISTER_TEST(TestEntityRendering)
#include "tst_rendering.moc"
