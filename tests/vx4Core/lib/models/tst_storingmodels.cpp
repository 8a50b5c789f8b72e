#include "logcapture.h"
#include "modeltesting.h"
#include "pointdbfixture.h"
#include "testrunner.h"

#include "models/chzlogmodel.h"
#include "models/menumodel.h"
#include "models/shiftmodel.h"
#include "shared/dbconnectionregistry.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>
#include <QtConcurrent>

namespace {
Shift shift(const QString &uuid, const QString &type, int number)
{
    Shift s;
    s.uuid = uuid;
    s.type = type;
    s.number = number;
    s.created_at = 1000 + number;
    s.updated_at = 1000 + number;
    return s;
}

Menu menu(int id, int sortPosition, qint64 deletedAt = 0)
{
    Menu m;
    m.id = id;
    m.uuid = QStringLiteral("m%1").arg(id);
    m.name = QStringLiteral("Item %1").arg(id);
    m.is_active = true;
    m.sort_position = sortPosition;
    m.created_at = 1;
    m.updated_at = 1;
    m.deleted_at = deletedAt;
    return m;
}

QStringList uuids(const ShiftModel &model)
{
    QStringList all;
    for (int row = 0; row < model.rowCount(); ++row)
        all << model.getByRow(row).uuid;
    return all;
}

QList<int> ids(const MenuModel &model)
{
    QList<int> all;
    for (int row = 0; row < model.rowCount(); ++row)
        all << model.getByRow(row).id;
    return all;
}

template<typename T>
bool failed(QFuture<T> future)
{
    try {
        future.waitForFinished();
    } catch (const AppException &) {
        return true;
    }
    return false;
}
}

// The shift and menu models store rows themselves: the row reaches the
// table and the model together, or neither.
class TestStoringModels : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        m_db = std::make_unique<PointDbFixture>(PointDbFixture::Migrated);
        QVERIFY(m_db->isReady());
    }
    void cleanup() { m_db.reset(); }

    void shiftInsertsMergeByUuidAndPutNewShiftsOnTop()
    {
        QVERIFY(m_db->exec("INSERT INTO shift (uuid, type, number, created_at) VALUES "
                           "('g2', 'general', 2, 1), ('g1', 'general', 1, 1)"));
        ShiftModel model;
        QAbstractItemModelTester tester(&model);
        QVERIFY(settle(model.update()));

        Shift changed = shift("g1", Shift::GENERAL, 1);
        changed.closed_at = 77;
        QVERIFY(settle(model.insert(changed)));
        QCOMPARE(uuids(model), QStringList({"g2", "g1"}));
        QCOMPARE(model.getByUuid("g1").closed_at, 77);

        // A personal shift lands on top whatever its number, until the next load.
        QVERIFY(settle(model.insert(QList<Shift>{shift("a", Shift::PERSONAL, 1), shift("b", Shift::PERSONAL, 1)})));
        QCOMPARE(uuids(model), QStringList({"b", "a", "g2", "g1"}));
        QCOMPARE(m_db->scalar("SELECT COUNT(*) FROM shift").toInt(), 4);
        QCOMPARE(m_db->scalar("SELECT closed_at FROM shift WHERE uuid = 'g1'").toInt(), 77);

        // Two of one new uuid: one row holding the later.
        Shift first = shift("c", Shift::GENERAL, 3);
        Shift second = shift("c", Shift::GENERAL, 3);
        second.closed_comment = QStringLiteral("later");
        QVERIFY(settle(model.insert(QList<Shift>{first, second})));
        QCOMPARE(model.indexOfUuid("c"), 0);
        QCOMPARE(model.getByUuid("c").closed_comment, QStringLiteral("later"));
        QCOMPARE(model.lastGeneralShift().uuid, QStringLiteral("c"));

        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QVERIFY(settle(model.insert(QList<Shift>())));
        QCOMPARE(reset.count(), 1);
        QCOMPARE(model.rowCount(), 5);
    }

    // A flow stores its shift inside its own transaction on a pool thread and
    // waits: when the wait ends the row is in the table and in the model.
    void shiftInsertFromAFlowLandsInItsTransaction()
    {
        ShiftModel model;
        QFuture<bool> flow = QtConcurrent::run([&model] {
            QSqlDatabase db = DbConnectionRegistry::instance()->database();
            db.transaction();
            model.insert(shift("p1", Shift::PERSONAL, 1)).waitForFinished();
            const bool inModel = model.getByUuid("p1").uuid == QLatin1String("p1");
            QSqlQuery query(db);
            query.exec("SELECT COUNT(*) FROM shift WHERE uuid = 'p1'");
            const bool inTable = query.next() && query.value(0).toInt() == 1;
            db.commit();
            return inModel && inTable;
        });
        QVERIFY(settle(flow));
        QVERIFY(flow.result());
    }

    void failedStoresFailAndLeaveTheRowsAlone()
    {
        QVERIFY(m_db->exec("INSERT INTO shift (uuid, type, number, created_at) VALUES ('g1', 'general', 1, 1)"));
        QVERIFY(m_db->exec("INSERT INTO menu (id, uuid, name, price, is_bulk, is_active, is_free_price, "
                           "sort_position, created_at, updated_at) VALUES (1, 'm1', 'A', 1, 0, 1, 0, 1, 1, 1)"));
        ShiftModel shifts;
        MenuModel menus;
        QVERIFY(settle(shifts.update()));
        QVERIFY(settle(menus.update()));
        QVERIFY(m_db->exec("DROP TABLE shift"));
        QVERIFY(m_db->exec("DROP TABLE menu"));

        LogCapture log;
        QSignalSpy shiftReset(&shifts, &QAbstractItemModel::modelAboutToBeReset);
        QFuture<void> storedShift = shifts.insert(shift("g2", Shift::GENERAL, 2));
        QVERIFY(settle(storedShift));
        QVERIFY(failed(storedShift));
        QCOMPARE(uuids(shifts), QStringList({"g1"}));
        QCOMPARE(shiftReset.count(), 0);

        QFuture<void> storedMenu = menus.insert(menu(1, 1, 55));
        QVERIFY(settle(storedMenu));
        QVERIFY(failed(storedMenu));
        QCOMPARE(ids(menus), QList<int>({1}));
        QCOMPARE(menus.getById(1).uuid, QStringLiteral("m1"));

        QCOMPARE(log.messages("[MODEL][SHIFT] op=save status=error msg=").size(), 1);
        QCOMPARE(log.messages("[MODEL][MENU] op=save status=error msg=").size(), 1);
    }

    void menuInsertKeepsItsIndexInStep()
    {
        QVERIFY(m_db->exec("INSERT INTO menu (id, uuid, name, price, is_bulk, is_active, is_free_price, sort_position, "
                           "created_at, updated_at) VALUES (1, 'm1', 'A', 1, 0, 1, 0, 1, 1, 1), "
                           "(2, 'm2', 'B', 1, 0, 1, 0, 2, 1, 1), (3, 'm3', 'C', 1, 0, 1, 0, 3, 1, 1), "
                           "(4, 'm4', 'D', 1, 0, 1, 0, 4, 1, 1), (5, 'm5', 'E', 1, 0, 1, 0, 5, 1, 1)"));
        MenuModel model;
        QAbstractItemModelTester tester(&model);
        QVERIFY(settle(model.update()));

        // Deleting the middle row moves the later ones up, index included.
        QVERIFY(settle(model.insert(menu(3, 3, 99))));
        QCOMPARE(ids(model), QList<int>({1, 2, 4, 5}));
        QCOMPARE(model.getById(4).uuid, QStringLiteral("m4"));
        QCOMPARE(model.getById(5).uuid, QStringLiteral("m5"));
        QVERIFY(model.getById(3).uuid.isEmpty());
        QCOMPARE(m_db->scalar("SELECT deleted_at FROM menu WHERE id = 3").toInt(), 99);

        // A changed row keeps its place, a new one is appended.
        Menu stopped = menu(1, 50);
        stopped.is_stopped = true;
        QVERIFY(settle(model.insert(stopped)));
        QVERIFY(settle(model.insert(menu(8, 0))));
        QCOMPARE(ids(model), QList<int>({1, 2, 4, 5, 8}));
        QVERIFY(model.getById(1).is_stopped);
        QCOMPARE(model.getById(8).uuid, QStringLiteral("m8"));

        // The next load restores the statement's order.
        QVERIFY(settle(model.update()));
        QCOMPARE(ids(model), QList<int>({8, 2, 4, 5, 1}));
    }

    void chzLogStoresWithoutKeepingRows()
    {
        ChzLogModel model;
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QFuture<void> reload = model.update();
        QVERIFY(reload.isFinished());
        QCOMPARE(reset.count(), 1);

        const ChzLog log(QStringLiteral("req-1"), qint64(1700000000), QStringLiteral(" code "),
                         QString(), QStringLiteral("1"));
        QVERIFY(settle(model.insert(log)));
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(m_db->scalar("SELECT code FROM chz_logs WHERE req_id = 'req-1'").toString(),
                 QStringLiteral("code"));

        QFuture<void> again = model.insert(log); // the request id is the key
        QVERIFY(settle(again));
        QVERIFY(failed(again));
        QCOMPARE(reset.count(), 2);
    }

private:
    std::unique_ptr<PointDbFixture> m_db;
};

VX4_REGISTER_TEST(TestStoringModels)
#include "tst_storingmodels.moc"
