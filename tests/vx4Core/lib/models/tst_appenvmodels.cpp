#include "logcapture.h"
#include "modeltesting.h"
#include "pointdbfixture.h"
#include "testrunner.h"

#include "appcore/appenv.h"

#include <QSignalSpy>
#include <QTest>

class TestAppEnvModels : public QObject
{
    Q_OBJECT
private slots:
    void fullReloadOfAFreshDatabaseLogsNoError()
    {
        PointDbFixture db(PointDbFixture::Migrated);
        QVERIFY(db.isReady());
        LogCapture log;
        AppEnv env;
        env.updateAllModels();
        QTRY_VERIFY(!env.initialLoadPending);
        QStringList errors;
        for (const LogCapture::Line &line : log.lines()) {
            if (line.level >= 2)
                errors << line.message;
        }
        QCOMPARE(errors, QStringList());
    }

    void everyModelTableReloadsItsModel()
    {
        PointDbFixture db(PointDbFixture::Migrated);
        QVERIFY(db.isReady());
        AppEnv env;
        env.updateAllModels();
        QTRY_VERIFY(!env.initialLoadPending);
        QVERIFY(db.exec("INSERT INTO hall (id, uuid, name) VALUES (1, 'h1', 'Main')"));
        QVERIFY(db.exec("INSERT INTO menu (id, uuid, name, price, is_bulk, is_active, is_free_price, "
                        "sort_position, created_at, updated_at) VALUES (1, 'm1', 'A', 1, 0, 1, 0, 1, 1, 1)"));
        QVERIFY(db.exec("INSERT INTO order_status (id, name, is_active) VALUES (1, 'new', 1)"));

        QSignalSpy tables(&env, &AppEnv::tablesChanged);
        env.updateModel("hall");
        env.updateModel("menu");
        env.updateModel("receipt_status");
        QTRY_COMPARE(tables.count(), 3);
        QCOMPARE(env.hallModel.rowCount(), 1);
        QCOMPARE(env.menuModel.getById(1).uuid, QStringLiteral("m1"));
        QCOMPARE(env.orderStatusModel.firstActive(), QStringLiteral("new"));
    }

    void reloadedUsersRefreshTheSignedInUser()
    {
        PointDbFixture db(PointDbFixture::Migrated);
        QVERIFY(db.isReady());
        QVERIFY(db.exec("INSERT INTO user_general (id, firstname, pin, updated_at) VALUES (5, 'Anna', '1', 1)"));
        AppEnv env;
        env.updateAllModels();
        QTRY_VERIFY(!env.initialLoadPending);
        env.currentUser.set(env.userModel.getById(5));
        QCOMPARE(env.currentUser.get().firstname, QStringLiteral("Anna"));

        QVERIFY(db.exec("UPDATE user_general SET firstname = 'Anna K', updated_at = 2 WHERE id = 5"));
        QSignalSpy tables(&env, &AppEnv::tablesChanged);
        env.updateModel("user_general");
        QTRY_COMPARE(tables.count(), 1);
        QCOMPARE(env.currentUser.get().firstname, QStringLiteral("Anna K"));

        QVERIFY(db.exec("DELETE FROM user_general"));
        env.updateModel("user_general");
        QTRY_COMPARE(tables.count(), 2);
        QCOMPARE(env.currentUser.get().id, 0);
    }

    void fullReloadAnnouncesTheCurrentGeneralShift()
    {
        PointDbFixture db(PointDbFixture::Migrated);
        QVERIFY(db.isReady());
        QVERIFY(db.exec("INSERT INTO shift (uuid, type, number, created_at) VALUES ('g1', 'general', 1, 1)"));
        AppEnv env;
        QSignalSpy tables(&env, &AppEnv::tablesChanged);
        env.updateAllModels();
        QTRY_COMPARE(tables.count(), 1);
        QCOMPARE(tables.first().first().value<TableSet>(),
                 TableSet({QStringLiteral("shift_transaction"), QStringLiteral("order")}));
        QCOMPARE(env.shiftModel.lastGeneralShift().uuid, QStringLiteral("g1"));
        QTRY_VERIFY(!env.initialLoadPending); // no load may outlive its model
    }
};

VX4_REGISTER_TEST(TestAppEnvModels)
#include "tst_appenvmodels.moc"
