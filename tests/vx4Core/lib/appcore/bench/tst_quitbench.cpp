#include "appcore/appcore.h"
#include "benchfigures.h"
#include "fakeserver.h"
#include "models/syncmodel.h"
#include "rawwebsocket.h"
#include "services/syncdb/localsyncdbservice.h"
#include "services/syncdb/websocket/websocketpeer.h"
#include "services/vxapi/vxapiservice.h"
#include "shared/datapaths.h"
#include "tempdatadir.h"
#include "testrunner.h"
#include "waitingrequests.h"

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

namespace {
// Read on a connection of its own, once the core and its connections went.
int countOf(const char *sql)
{
    QSqlDatabase db = QSqlDatabase::database(QStringLiteral("quit-bench"), false);
    if (!db.isValid()) {
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("quit-bench"));
        db.setDatabaseName(pointDbPath());
    }
    if (!db.isOpen() && !db.open())
        return -1;
    QSqlQuery query(db);
    return query.exec(QLatin1String(sql)) && query.next() ? query.value(0).toInt() : -1;
}
}

// The display's quit, prepareQuit() and the core's destruction, while three
// handhelds' large syncs are being stored and journal rows and requests wait
// for a server that takes 2 s for each answer.
class TestQuitBench : public QObject
{
    Q_OBJECT

private slots:
    void aQuitWithEverythingWaiting()
    {
        constexpr int Requests = 50;
        constexpr int Handhelds = 3;
        constexpr qsizetype SyncBytes = 16 * 1024 * 1024;
        TempDataDir data;
        FakeServer server;
        server.installAsProxy();
        WaitingRequests::answerAfter(server, 2000);
        const FakeServer::Handler exchange = server.handler("POST", "/terminal/v2/sync-db");
        server.route("POST", "/terminal/v2/sync-db", [exchange](const FakeRequest &request) {
            return exchange(request).delayed(2000);
        });
        auto core = std::make_unique<AppCore>();
        AppEnv *env = core->env();
        WaitingRequests::pointAtStandIn(*env);
        const QFuture<void> stored =
            env->syncModel->insertHttpSyncs(WaitingRequests::rows(Requests, QStringLiteral("quit")));
        QTRY_VERIFY(stored.isFinished());

        // Signed in: the first exchange starts the rest, the peer mesh too.
        const QFuture<QJsonObject> token = core->services().apiService->requestToken("point1");
        QTRY_VERIFY(token.isFinished());
        LocalSyncDBService *local = core->services().localSyncDBService;
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<WebSocketPeer *>(local->backend()), 20000);
        auto *peer = qobject_cast<WebSocketPeer *>(local->backend());
        QTRY_VERIFY(peer->serverPort() > 0);
        const auto handhelds = meshAttach(Handhelds, peer->serverPort(), QStringLiteral("wt-quit"));
        QCOMPARE(handhelds.size(), size_t(Handhelds));
        for (const auto &handheld : handhelds)
            handheld->sendRows(QStringLiteral("quit-") + handheld->id,
                               RawWebSocket::denseRows(handheld->id, SyncBytes));
        for (const auto &handheld : handhelds)
            QTRY_VERIFY_WITH_TIMEOUT(handheld->socket.bytesToWrite() == 0, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(peer->heldBytes() == 0 && peer->workBytes() > 0, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(env->syncModel->rowCount() > 0, 10000);
        const int sentBefore = server.count("/terminal/v1/orders");

        QElapsedTimer quit;
        quit.start();
        core->prepareQuit();
        const qint64 prepareMs = quit.elapsed();
        core.reset();
        const qint64 quitMs = quit.elapsed();

        const int marked = countOf("SELECT COUNT(*) FROM http_sync WHERE is_sync = 1");
        const int unsent = countOf("SELECT COUNT(*) FROM http_sync WHERE is_sync = 0");
        const int orders = countOf("SELECT COUNT(*) FROM `order`");
        const int journalled = countOf("SELECT COUNT(*) FROM sync WHERE name = 'order'");
        int ok = 0;
        for (const auto &handheld : handhelds) {
            for (const QJsonObject &answer : handheld->answers())
                ok += answer.value("status").toString() == QLatin1String("ok");
        }
        BenchFigures::print(
            QStringLiteral("quit with %1 syncs of %2 MiB being stored and %3 requests for a server "
                           "answering in 2 s: prepareQuit %4 ms, with the core's destruction %5 ms "
                           "(bound %6 ms); requests sent %7 before it, %8 marked in all, %9 unsent; "
                           "orders stored %10, journalled %11, answered ok %12")
                .arg(Handhelds).arg(SyncBytes >> 20).arg(Requests).arg(prepareMs).arg(quitMs)
                .arg(AppCore::QuitServerDeadlineMs).arg(sentBefore).arg(marked).arg(unsent)
                .arg(orders).arg(journalled).arg(ok));
        QCOMPARE(marked + unsent, Requests);
        QVERIFY(unsent > 0);
    }
};

VX4_REGISTER_TEST(TestQuitBench)
#include "tst_quitbench.moc"
