#include "patience.h"
#include "pointdbfixture.h"
#include "repos/devicerepo.h"
#include "shared/exceptions.h"
#include "testrunner.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtTest>

namespace {
template<typename T>
T resultOf(QFuture<T> future)
{
    (void)QTest::qWaitFor([&] { return future.isFinished(); }, kEventPatienceMs);
    return future.result();
}

// A printer row as the device applications write it.
class DevicePrinterRow : public SyncEntity
{
public:
    QString name;
    QString data;

    QString tableName() const override { return QStringLiteral("printer"); }
    void fromQuery(const QSqlQuery &) override {}
    bool isValid() const override { return !uuid.isEmpty(); }
    QStringList columns() const override { return {"uuid", "name", "data"}; }
    // Left unescaped on purpose: the repository binds sqlBindValues() and
    // must never make SQL text of a row.
    QString sqlValues() const override { return "('" + uuid + "','" + name + "','" + data + "')"; }
    QVariantList sqlBindValues() const override { return {uuid, name, data}; }
    QJsonObject toJson() const override { return {}; }
    void fromJson(const QJsonObject &) override {}
};

bool done(QFuture<QSqlQuery> future)
{
    (void)QTest::qWaitFor([&] { return future.isFinished(); }, kEventPatienceMs);
    try {
        future.waitForFinished();
        return true;
    } catch (const AppException &) {
        return false;
    }
}
}

// The device tables and task queues on the migrated point database.
class TestDeviceRepo : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        m_db = std::make_unique<PointDbFixture>(PointDbFixture::Migrated);
        QVERIFY(m_db->isReady());
        QVERIFY(m_db->exec(
            "INSERT INTO kkt_task (uuid, type, name, body, status, attempts, is_completed, "
            "terminal_user_id, created_at, updated_at) VALUES "
            "('it''s %2', 'add_item', 'n', '{}', 'new', 0, 0, 3, 30, 31),"
            "('t2', 'add_item', 'n', '{}', 'new', 0, 0, 3, 10, 11),"
            "('t3', 'add_item', 'n', '{}', 'done', 0, 0, 3, 5, 6),"
            "('t4', 'add_item', 'n', '{}', 'new', 0, 0, 4, 1, 2)"));
        QVERIFY(m_db->exec(
            "INSERT INTO printer (uuid, terminal_user_id, deleted_at) VALUES "
            "('mine', 3, NULL), ('shared', NULL, NULL), ('other', 4, NULL), ('gone', 3, 99)"));
    }
    void cleanup() { m_db.reset(); }

    void tasksAreReadByUuidAndStatus()
    {
        const KktTask quoted = resultOf(DeviceRepo::getByUuid<KktTask>("it's %2"));
        QCOMPARE(quoted.uuid, QStringLiteral("it's %2"));
        QCOMPARE(quoted.terminal_user_id, 3);
        QCOMPARE(quoted.created_at, 30);
        QCOMPARE(quoted.updated_at, 31);
        QVERIFY(resultOf(DeviceRepo::getByUuid<KktTask>("' OR '1'='1")).uuid.isEmpty());
        QVERIFY(resultOf(DeviceRepo::getByUuid<PrinterTask>("t2")).uuid.isEmpty());

        const QList<KktTask> fresh = resultOf(DeviceRepo::tasksByStatus<KktTask>(3, "new"));
        QCOMPARE(fresh.size(), 2);
        QCOMPARE(fresh.at(0).uuid, QStringLiteral("t2")); // oldest first
        QCOMPARE(fresh.at(1).uuid, QStringLiteral("it's %2"));
        QVERIFY(resultOf(DeviceRepo::tasksByStatus<PrinterTask>(3, "new")).isEmpty());
    }

    void devicesAreSelectedByTerminal()
    {
        // A query is read on the thread that ran it: on a worker, at once.
        const auto uuids = [](std::function<QFuture<QSqlQuery>()> select) {
            return QtConcurrent::run([select] {
                       QSqlQuery query = select().result();
                       QStringList found;
                       while (query.next())
                           found << query.value("uuid").toString();
                       found.sort();
                       return found;
                   })
                .result();
        };
        QCOMPARE(uuids([] { return DeviceRepo::selectForTerminal("printer", 3); }),
                 (QStringList{"mine", "shared"}));
        QCOMPARE(uuids([] { return DeviceRepo::selectForOtherTerminals("printer", 3); }),
                 QStringList{"other"});
    }

    void rowsAreRemoved()
    {
        QVERIFY(done(DeviceRepo::removeDeleted("printer")));
        QCOMPARE(m_db->scalar("SELECT COUNT(*) FROM printer").toInt(), 3);
        QVERIFY(done(DeviceRepo::removeByUuid("kkt_task", "it's %2")));
        QCOMPARE(m_db->scalar("SELECT COUNT(*) FROM kkt_task").toInt(), 3);
        QVERIFY(done(DeviceRepo::removeAll("kkt_task")));
        QCOMPARE(m_db->scalar("SELECT COUNT(*) FROM kkt_task").toInt(), 0);
        QVERIFY(!done(DeviceRepo::insert({})));
    }

    // Texts with quotes, placeholders and SQL reach the table as they are.
    void writtenValuesAreBound()
    {
        DevicePrinterRow first;
        first.uuid = "p'1";
        first.name = "O'Brien's %1 :uuid ?";
        first.data = "x'); DELETE FROM printer; --";
        DevicePrinterRow second;
        second.uuid = "p2";
        second.name = "plain";
        QVERIFY(done(DeviceRepo::insert({&first, &second})));
        QCOMPARE(m_db->scalar("SELECT COUNT(*) FROM printer").toInt(), 6);
        QCOMPARE(m_db->scalar("SELECT name FROM printer WHERE uuid = 'p''1'").toString(), first.name);
        QCOMPARE(m_db->scalar("SELECT data FROM printer WHERE uuid = 'p''1'").toString(), first.data);

        first.name = "D'Arcy";
        first.data = "' OR '1'='1";
        QVERIFY(done(DeviceRepo::updateByUuid(first)));
        QCOMPARE(m_db->scalar("SELECT name FROM printer WHERE uuid = 'p''1'").toString(), first.name);
        QCOMPARE(m_db->scalar("SELECT data FROM printer WHERE uuid = 'p''1'").toString(), first.data);
        QCOMPARE(m_db->scalar("SELECT name FROM printer WHERE uuid = 'p2'").toString(), QStringLiteral("plain"));
    }

private:
    std::unique_ptr<PointDbFixture> m_db;
};

VX4_REGISTER_TEST(TestDeviceRepo)

#include "tst_devicerepo.moc"
