#include "bookingpoint.h"
#include "flows/booking/bookingtableflow.h"
#include "entities/shift.h"
#include "onworker.h"
#include "testrunner.h"

#include <QtTest>

namespace {
const QString kBookingTable = QStringLiteral("booking_table_flow");

QJsonArray tablesOf(const QStringList &tables)
{
    QJsonArray array;
    for (const QString &table : tables)
        array.append(QJsonObject{{"table_uuid", table}});
    return array;
}

QStringList linkTables(const QJsonArray &links)
{
    QStringList tables;
    for (const QJsonValue &link : links)
        tables << link.toObject().value("table_uuid").toString();
    return tables;
}
}

// Creating and changing a table booking through the server.
class TestBookingTableFlow : public QObject
{
    Q_OBJECT

private slots:
    void serverDateTimeIsUtcPlusThree()
    {
        const qint64 seconds =
            QDateTime(QDate(2024, 1, 31), QTime(22, 30), Qt::UTC).toSecsSinceEpoch();
        QCOMPARE(BookingTableFlow::serverDateTime(seconds), QStringLiteral("2024-02-01 01:30:00"));
    }

    void aNewBookingIsPostedThenStored()
    {
        BookingPoint point;
        QSignalSpy tables(&point.env, &AppEnv::tablesChanged);
        QJsonArray links{QJsonObject{{"table_uuid", "A"}, {"seat", "window"}}, QJsonValue("B")};
        const QJsonObject booking{{"table_uuids", links},       {"number_guests", "4"},
                                  {"start_at", "2024-02-01 19:00"}, {"end_at", "2024-02-01 21:00"},
                                  {"min_order_amount", 1500},   {"client_uuid", "c-1"},
                                  {"phone_number", "+7 900 'x'"}, {"name", "Анна"},
                                  {"comment", "у окна"}};
        QCOMPARE(point.run(kBookingTable, {{"booking", booking}}), QStringList());

        const QVariantMap stored = point.row("SELECT * FROM table_booking");
        const QVariantMap order = point.row("SELECT * FROM `order`");
        const QString bookingUuid = stored["uuid"].toString();
        const QString orderUuid = order["uuid"].toString();
        QVERIFY(!bookingUuid.isEmpty() && !orderUuid.isEmpty());
        QCOMPARE(stored["order_uuid"].toString(), orderUuid);
        QCOMPARE(stored["number_guests"].toInt(), 4);
        QCOMPARE(stored["min_order_amount"].toInt(), 1500);
        QCOMPARE(stored["phone_number"].toString(), QStringLiteral("+7 900 'x'"));
        QCOMPARE(stored["created_by"].toInt(), 7);
        QCOMPARE(order["status"].toString(), QStringLiteral("new"));
        QCOMPARE(order["source"].toString(), QStringLiteral("local"));
        QCOMPARE(order["source_type"].toString(), QStringLiteral("self"));
        QCOMPARE(order["client_uuid"].toString(), QStringLiteral("c-1"));
        QCOMPARE(order["number_guests"].toInt(), 4);
        QVERIFY(order["shift_uuid"].isNull() && order["number"].isNull() && order["table_uuid"].isNull());

        const QList<QVariantMap> storedLinks =
            point.rows("SELECT * FROM table_booking_to_table ORDER BY table_uuid IS NULL, table_uuid");
        QCOMPARE(storedLinks.size(), 2);
        QCOMPARE(storedLinks[0]["table_uuid"].toString(), QStringLiteral("A"));
        QVERIFY(storedLinks[1]["table_uuid"].isNull()); // an element that is no object names no table
        QCOMPARE(storedLinks[0]["table_booking_uuid"].toString(), bookingUuid);

        const QList<FakeRequest> requests = point.orderRequests();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].method, QByteArray("POST"));
        QCOMPARE(requests[0].path, QStringLiteral("/terminal/v1/orders"));
        const QJsonObject body = requests[0].json().object();
        QCOMPARE(body.value("uuid").toString(), orderUuid);
        QVERIFY(!body.contains("type_operation"));
        QCOMPARE(body.value("created_at").toString(),
                 BookingTableFlow::serverDateTime(order["created_at"].toLongLong()));
        QCOMPARE(body.value("status").toString(), QStringLiteral("new"));
        const QJsonObject sentBooking = body.value("tableBooking").toObject();
        QCOMPARE(sentBooking.value("uuid").toString(), bookingUuid);
        QCOMPARE(sentBooking.value("order_uuid").toString(), orderUuid);
        QCOMPARE(sentBooking.value("name").toString(), QStringLiteral("Анна"));
        const QJsonArray sentLinks = sentBooking.value("tableBookingToTables").toArray();
        QCOMPARE(linkTables(sentLinks), QStringList({"A", ""}));
        const QJsonObject first = sentLinks.at(0).toObject();
        QCOMPARE(first.value("seat").toString(), QStringLiteral("window"));
        QCOMPARE(first.value("created_by").toInt(), 7);
        QCOMPARE(first.value("table_booking_uuid").toString(), bookingUuid);
        QCOMPARE(first.value("uuid").toString(), storedLinks[0]["uuid"].toString());

        QVERIFY(point.journal().isEmpty());
        QVERIFY(point.env.selectedOrder.get().uuid.isEmpty());
        QTRY_COMPARE(tables.count(), 1);
        QCOMPARE(tables.at(0).at(0).value<TableSet>(),
                 TableSet({"order", "table_booking", "table_booking_to_table"}));
    }

    // Tables A and B become A and D: A's link stays as it is, D's is new,
    // B's is soft-deleted and not sent.
    void aChangeKeepsAddsAndDropsLinks()
    {
        BookingPoint point;
        point.seedBooking(QStringLiteral("s-1"));
        const QJsonObject booking{{"uuid", "bk"},
                                  {"table_uuids", tablesOf({"A", "D"})},
                                  {"number_guests", 4}, // a number, not a text: no guests
                                  {"is_prepayment", true}};
        QCOMPARE(point.run(kBookingTable, {{"booking", booking}}), QStringList());

        const QList<FakeRequest> requests = point.orderRequests();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].method, QByteArray("PATCH"));
        QCOMPARE(requests[0].path, QStringLiteral("/terminal/v1/orders/o1"));
        const QJsonArray sentLinks =
            requests[0].json().object().value("tableBooking").toObject().value("tableBookingToTables").toArray();
        QCOMPARE(linkTables(sentLinks), QStringList({"A", "D"}));
        QCOMPARE(sentLinks.at(0).toObject().value("uuid").toString(), QStringLiteral("l-a"));
        QCOMPARE(sentLinks.at(0).toObject().value("updated_at").toString(),
                 QStringLiteral("2024-01-01T10:00:00.000+00:00"));

        QCOMPARE(point.row("SELECT * FROM table_booking_to_table WHERE uuid = 'l-a'")["updated_at"].toString(),
                 QStringLiteral("2024-01-01T10:00:00.000+00:00"));
        const QVariantMap dropped = point.row("SELECT * FROM table_booking_to_table WHERE uuid = 'l-b'");
        QVERIFY(!dropped["deleted_at"].isNull());
        QCOMPARE(dropped["updated_at"], dropped["deleted_at"]);
        QCOMPARE(point.row("SELECT * FROM table_booking_to_table WHERE uuid = 'l-c'")["deleted_at"].toString(),
                 QStringLiteral("2024-01-01T11:00:00.000+00:00"));
        const QList<QVariantMap> live =
            point.rows("SELECT * FROM table_booking_to_table WHERE deleted_at IS NULL ORDER BY table_uuid");
        QCOMPARE(live.size(), 2);
        QCOMPARE(live[1]["table_uuid"].toString(), QStringLiteral("D"));
        QCOMPARE(live[1]["table_booking_uuid"].toString(), QStringLiteral("bk"));

        const QVariantMap stored = point.row("SELECT * FROM table_booking");
        QCOMPARE(stored["number_guests"].toInt(), 0);
        QVERIFY(stored["comment"].isNull()); // left out: cleared
        QCOMPARE(stored["created_by"].toInt(), 3);
        const QVariantMap order = point.row("SELECT * FROM `order`");
        QCOMPARE(order["status"].toString(), QStringLiteral("new"));
        QCOMPARE(order["shift_uuid"].toString(), QStringLiteral("s-1"));
        QCOMPARE(order["number"].toString(), QStringLiteral("5"));
        QVERIFY(order["comment"].isNull());
        QTRY_COMPARE(point.env.selectedOrder.get().uuid, QStringLiteral("o1"));
    }

    // A refused request writes nothing; a write failing after an accepted
    // one reports its texts and leaves the point as it was.
    void failuresWriteNothing_data()
    {
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<bool>("seedOrder");
        QTest::addColumn<QString>("failure"); // "server", "write" or ""
        QTest::addColumn<QStringList>("result");
        QTest::addColumn<int>("requests");
        QTest::newRow("unknown booking") << "nope" << true << "" << QStringList{"Не удалось сохранить бронирование", "Не найдено бронирование"} << 0;
        QTest::newRow("booking without order") << "bk" << false << "" << QStringList{"Не удалось сохранить бронирование", "Не найден заказ"} << 0;
        QTest::newRow("server refuses") << "bk" << true << "server" << QStringList{"Точка продаж неактивна", "closed"} << 1;
        QTest::newRow("write after an accepted request") << "bk" << true << "write" << QStringList() << 1;
    }
    void failuresWriteNothing()
    {
        QFETCH(QString, uuid);
        QFETCH(bool, seedOrder);
        QFETCH(QString, failure);
        QFETCH(QStringList, result);
        QFETCH(int, requests);
        BookingPoint point;
        point.seedBooking();
        if (!seedOrder)
            point.db.exec("DELETE FROM `order`");
        if (failure == QLatin1String("server"))
            point.answerOrders([](const FakeRequest &) {
                return FakeResponse::json(QJsonObject{{"code", 1010}, {"message", "closed"}}, 422);
            });
        if (failure == QLatin1String("write"))
            point.db.exec("CREATE TRIGGER fail_booking BEFORE INSERT ON table_booking "
                          "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
        QSignalSpy tables(&point.env, &AppEnv::tablesChanged);
        const QStringList answer =
            point.run(kBookingTable, {{"booking", QJsonObject{{"uuid", uuid},
                                                              {"table_uuids", tablesOf({"D"})},
                                                              {"is_advance", true}}}});
        if (result.isEmpty()) {
            QCOMPARE(answer.size(), 2);
            QVERIFY(!answer.first().isEmpty());
        } else {
            QCOMPARE(answer, result);
        }
        QCOMPARE(point.orderRequests().size(), requests);
        QCOMPARE(point.rows("SELECT * FROM table_booking_to_table WHERE table_uuid = 'D'").size(), 0);
        QVERIFY(point.row("SELECT * FROM table_booking_to_table WHERE uuid = 'l-b'")["deleted_at"].isNull());
        QCOMPARE(point.row("SELECT comment FROM table_booking")["comment"].toString(), QStringLiteral("у окна"));
        if (seedOrder)
            QCOMPARE(point.row("SELECT status FROM `order`")["status"].toString(), QStringLiteral("cooking"));
        QTest::qWait(20);
        QCOMPARE(tables.count(), 0);
        QVERIFY(point.env.selectedOrder.get().uuid.isEmpty());
    }

    // What happens on the point while the server is asked is kept: the
    // change goes onto the booking and order as they are stored after it.
    void aChangeBuildsOnWhatIsStoredAfterTheRequest_data()
    {
        QTest::addColumn<bool>("openMeanwhile"); // else the booking is deleted meanwhile
        QTest::addColumn<QStringList>("result");
        QTest::newRow("the order opened into the shift keeps its shift and number")
            << true << QStringList();
        QTest::newRow("a booking deleted meanwhile stays deleted")
            << false << QStringList{"Не удалось сохранить бронирование", "Не найдено бронирование"};
    }
    void aChangeBuildsOnWhatIsStoredAfterTheRequest()
    {
        QFETCH(bool, openMeanwhile);
        QFETCH(QStringList, result);
        BookingPoint point;
        point.seedBooking();
        Shift shift;
        shift.uuid = QStringLiteral("s-2");
        point.env.generalShift.set(shift);
        QStringList opened;
        point.answerOrders([&](const FakeRequest &) {
            if (openMeanwhile) {
                std::unique_ptr<IFlow> open(FlowFactory::create(
                    "open_order_booking_flow", &point.env, point.services, {{"uuid", "bk"}}));
                opened = onWorker([&] { return flowValueTexts(open->run().result()); });
            } else {
                point.db.exec("UPDATE table_booking SET deleted_at = '2024-01-02T00:00:00.000+00:00'");
            }
            return FakeResponse::json(QJsonObject{{"status", "ok"}});
        });

        QCOMPARE(point.run(kBookingTable, {{"booking", QJsonObject{{"uuid", "bk"},
                                                                   {"table_uuids", tablesOf({"A"})},
                                                                   {"comment", "позже"}}}}),
                 result);

        const QVariantMap order = point.row("SELECT * FROM `order`");
        const QVariantMap booking = point.row("SELECT * FROM table_booking");
        if (openMeanwhile) {
            QCOMPARE(opened, QStringList());
            QCOMPARE(order["shift_uuid"].toString(), QStringLiteral("s-2"));
            QVERIFY(!order["number"].isNull());
            QCOMPARE(order["comment"].toString(), QStringLiteral("позже"));
            QCOMPARE(booking["comment"].toString(), QStringLiteral("позже"));
        } else {
            QCOMPARE(booking["deleted_at"].toString(), QStringLiteral("2024-01-02T00:00:00.000+00:00"));
            QCOMPARE(booking["comment"].toString(), QStringLiteral("у окна"));
            QVERIFY(order["shift_uuid"].isNull());
            QVERIFY(point.row("SELECT * FROM table_booking_to_table WHERE uuid = 'l-b'")["deleted_at"].isNull());
        }
    }

    // While the server takes its time the database stays writable for the
    // rest of the point.
    void noWriteLockIsHeldDuringTheRequest()
    {
        BookingPoint point(200);
        point.seedBooking();
        bool written = false;
        QSqlDatabase db = point.db.db();
        point.answerOrders([&](const FakeRequest &) {
            QSqlQuery query(db);
            written = query.exec("INSERT INTO config (key, value, updated_at) VALUES ('probe', '1', 1)");
            return FakeResponse::json(QJsonObject{{"status", "ok"}});
        });
        QCOMPARE(point.run(kBookingTable, {{"booking", QJsonObject{{"uuid", "bk"}}}}), QStringList());
        QVERIFY(written);
        QCOMPARE(point.rows("SELECT * FROM table_booking_to_table WHERE deleted_at IS NULL").size(), 0);
    }
};

VX4_REGISTER_TEST(TestBookingTableFlow)
#include "tst_bookingtableflow.moc"
