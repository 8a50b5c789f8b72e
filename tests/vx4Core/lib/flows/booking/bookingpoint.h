#pragma once

#include "../flowpoint.h"
#include "fakeserver.h"
#include "services/syncdb/backsyncdbservice.h"
#include "services/vxapi/vxapi.h"

#include <QDeadlineTimer>
#include <memory>

// A point signed in at the loopback stand-in of the maker's server, with the
// real HTTP synchronisation service that the booking flows send through.
// "/orders" answers {"status":"ok"} until a test says otherwise.
struct BookingPoint : FlowPoint
{
    explicit BookingPoint(int busyTimeoutMs = 5000) : FlowPoint(busyTimeoutMs)
    {
        server.installAsProxy();
        api.setUseHttps(false);
        api.setHost(QStringLiteral("vx.test"));
        QFuture<QJsonObject> token = api.requestToken(QStringLiteral("point1"), QStringLiteral("dev-1"));
        QDeadlineTimer deadline(5000);
        while (!token.isFinished() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        backSync = std::make_unique<BackSyncDBService>(&api, &env);
        services.backSyncDBService = backSync.get();
        answerOrders([](const FakeRequest &) {
            return FakeResponse::json(QJsonObject{{"status", "ok"}});
        });
        // The first active status is "new".
        db.exec(QStringLiteral("INSERT INTO order_status (id, name, is_active) VALUES "
                               "(1, 'draft', 0), (2, 'new', 1), (3, 'cooking', 1)"));
    }
    ~BookingPoint() { backSync.reset(); }

    void answerOrders(FakeServer::Handler handler)
    {
        server.route("*", QStringLiteral("/terminal/v1/orders*"), std::move(handler));
    }
    QList<FakeRequest> orderRequests() const
    {
        QList<FakeRequest> found;
        for (const FakeRequest &request : server.requests()) {
            if (request.path.startsWith(QLatin1String("/terminal/v1/orders")))
                found << request;
        }
        return found;
    }

    // A booking "bk" of order "o1" (in `shift`, "" for none) holding table A
    // (link "l-a"), table B (link "l-b") and, deleted, table C (link "l-c").
    void seedBooking(const QString &shift = QString())
    {
        db.exec(QStringLiteral(
            "INSERT INTO table_booking (uuid, order_uuid, number_guests, start_at, end_at, "
            "min_order_amount, phone_number, name, comment, created_by, created_at, updated_at) "
            "VALUES ('bk', 'o1', 2, '2024-02-01 19:00', '2024-02-01 21:00', 500, '+7900', 'Анна', "
            "'у окна', 3, '2024-01-01T10:00:00.000+00:00', '2024-01-01T10:00:00.000+00:00')"));
        db.exec(QStringLiteral(
            "INSERT INTO table_booking_to_table (uuid, table_booking_uuid, table_uuid, created_by, "
            "created_at, updated_at, deleted_at) VALUES "
            "('l-a', 'bk', 'A', 3, '2024-01-01T10:00:00.000+00:00', '2024-01-01T10:00:00.000+00:00', NULL), "
            "('l-b', 'bk', 'B', 3, '2024-01-01T10:00:00.000+00:00', '2024-01-01T10:00:00.000+00:00', NULL), "
            "('l-c', 'bk', 'C', 3, '2024-01-01T10:00:00.000+00:00', '2024-01-01T10:00:00.000+00:00', "
            "'2024-01-01T11:00:00.000+00:00')"));
        db.exec(QStringLiteral(
                    "INSERT INTO `order` (uuid, status, shift_uuid, number, table_uuid, comment, "
                    "number_guests, created_by, created_at, updated_at) VALUES "
                    "('o1', 'cooking', %1, %2, NULL, 'у окна', 2, 3, 100, 100)")
                    .arg(shift.isEmpty() ? QStringLiteral("NULL") : "'" + shift + "'",
                         shift.isEmpty() ? QStringLiteral("NULL") : QStringLiteral("'5'")));
    }

    FakeServer server;
    VXAPI api;
    std::unique_ptr<BackSyncDBService> backSync;
};
