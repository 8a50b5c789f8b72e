#include "appcore/appenv.h"
#include "shared/exceptions.h"
#include "testrunner.h"
#include "logcapture.h"

#include <QSignalSpy>
#include <QTest>
#include <QtConcurrent>

namespace {
Shift openShift(const QString &uuid)
{
    Shift s;
    s.uuid = uuid;
    s.type = Shift::GENERAL;
    s.updated_at = 1;
    return s;
}

QStringList tablesOf(const QSignalSpy &spy)
{
    QStringList all;
    for (const QList<QVariant> &call : spy) {
        QStringList names = call.at(0).value<TableSet>().values();
        names.sort();
        all << names.join(QLatin1Char('+'));
    }
    return all;
}

// Reloads that the test can watch and make fail; each one finishes on the
// pool, as a real model's SQL does.
struct FakeModels
{
    QStringList reloaded;
    QSet<QString> failing;

    EnvModelEntry entry(const QString &name, const QStringList &tables,
                        EnvModelEntry::FullReload full = EnvModelEntry::FullReload::Chain,
                        int step = 0)
    {
        EnvModelEntry e;
        e.name = name;
        e.tables = tables;
        e.fullReload = full;
        e.chainStep = step;
        e.reload = [this, name]() -> QFuture<void> {
            reloaded << name;
            const bool fail = failing.contains(name);
            return QtConcurrent::run([fail] {
                if (fail)
                    throw TextException(QStringLiteral("Ошибка базы"), QStringLiteral("locked"));
            });
        };
        return e;
    }
};
}

class TestAppEnv : public QObject
{
    Q_OBJECT
private slots:
    void constantsComeFromTheApplication()
    {
        qApp->setProperty("VERSION_CODE", QVariant());
        AppEnv bare;
        QVERIFY(bare.versionCode.get().isEmpty());

        qApp->setProperty("VERSION_CODE", 85);
        qApp->setProperty("SHORT_APP_NAME", "qu");
        AppEnv env;
        QCOMPARE(env.versionCode.get(), QStringLiteral("85"));
        QCOMPARE(env.shortAppName.get(), QStringLiteral("qu"));
        QCOMPARE(env.currencySign.get(), QString(QChar(0x0420)));
        QCOMPARE(env.releaseChannel.get(), QStringLiteral("stable"));
        qApp->setProperty("VERSION_CODE", QVariant());
        qApp->setProperty("SHORT_APP_NAME", QVariant());
    }

    void openingAGeneralShiftAnnouncesOrdersLater()
    {
        AppEnv env;
        QSignalSpy tables(&env, &AppEnv::tablesChanged);
        env.generalShift.set(openShift("s1"));
        QCOMPARE(tables.count(), 0); // never inside the set
        QTRY_COMPARE(tables.count(), 1);
        QCOMPARE(tablesOf(tables), QStringList({"order"}));

        env.generalShift.set(Shift());
        QTest::qWait(20);
        QCOMPARE(tables.count(), 1);
    }

    void commonConfigReplacesTheCurrencySign()
    {
        AppEnv env;
        env.currencySign.set(QStringLiteral("$"));
        env.commonConfig.set(CommonConfig()); // same JSON form: nothing changes
        QTest::qWait(20);
        QCOMPARE(env.currencySign.get(), QStringLiteral("$"));

        CommonConfig common;
        common.currency_symbol = QStringLiteral("₸");
        env.commonConfig.set(common);
        QCOMPARE(env.currencySign.get(), QStringLiteral("$"));
        QTRY_COMPARE(env.currencySign.get(), QStringLiteral("₸"));
    }

    void resetClearsTheSessionButNotALockedDomain()
    {
        AppEnv env;
        env.pointDomain.set(QStringLiteral("cafe"));
        env.pointDomain.locked = true;
        env.generalShift.set(openShift("s1"));
        env.personalShift.set(openShift("p1"));
        Order order;
        order.uuid = QStringLiteral("o1");
        env.selectedOrder.set(order);
        env.lastUpdate.set(100);
        WaiterConfig waiter;
        waiter.user_id = 4;
        env.waiterConfig.set(waiter);
        env.isOnline.set(false);
        User user;
        user.id = 3;
        env.currentUser.set(user);

        QSignalSpy logOut(&env, &AppEnv::logOut);
        env.reset();
        QCOMPARE(logOut.count(), 1);
        QCOMPARE(env.pointDomain.get(), QStringLiteral("cafe"));
        QVERIFY(env.generalShift.get().uuid.isEmpty());
        QVERIFY(env.personalShift.get().uuid.isEmpty());
        QVERIFY(env.selectedOrder.get().uuid.isEmpty());
        QCOMPARE(env.lastUpdate.get(), 0);
        QCOMPARE(env.waiterConfig.get().user_id, 0);
        QVERIFY(env.isOnline.get());
        QCOMPARE(env.currentUser.get().id, 3);
    }

    void resetOnAFreshEnvironmentOnlyTouchesTheOpenDomain()
    {
        AppEnv env;
        QSignalSpy shift(&env.generalShift, &PrivateEnvVariable::changed);
        QSignalSpy order(&env.selectedOrder, &PrivateEnvVariable::changed);
        QSignalSpy update(&env.lastUpdate, &PrivateEnvVariable::changed);
        QSignalSpy waiter(&env.waiterConfig, &PrivateEnvVariable::changed);
        QSignalSpy online(&env.isOnline, &PrivateEnvVariable::changed);
        QSignalSpy domain(&env.pointDomain, &PrivateEnvVariable::changed);
        QSignalSpy logOut(&env, &AppEnv::logOut);
        env.reset();
        QCOMPARE(shift.count() + order.count() + update.count() + waiter.count() + online.count(), 0);
        QCOMPARE(domain.count(), 1);
        QCOMPARE(logOut.count(), 1);
    }

    void tableUpdatesWaitForTheFirstFullReload()
    {
        AppEnv env;
        QSignalSpy tables(&env, &AppEnv::tablesChanged);
        QSignalSpy config(&env, &AppEnv::updateEnv);
        env.updateModel(QStringLiteral("menu"));
        env.updateModel(QStringLiteral("config"));
        env.updateModel(QStringLiteral("receipt_item"));
        QCOMPARE(tables.count() + config.count(), 0);

        env.updateAllModels();
        QTRY_VERIFY(!env.initialLoadPending);
        env.updateModel(QStringLiteral("config"));
        QCOMPARE(config.count(), 1);
        env.updateModel(QStringLiteral("receipt_item"));
        env.updateModel(QStringLiteral("nomenclature"));
        QCOMPARE(tablesOf(tables), QStringList({"receipt_item"}));
    }

    void ordersAndTablesFollowTheGeneralShift()
    {
        FakeModels models;
        AppEnv env;
        env.models().add(models.entry("tableModel", {"table"}));
        env.updateAllModels();
        QTRY_VERIFY(!env.initialLoadPending);
        models.reloaded.clear();

        QSignalSpy tables(&env, &AppEnv::tablesChanged);
        QSignalSpy entity(&env, &AppEnv::updateEnvEntity);
        env.updateModel(QStringLiteral("order"));
        env.updateModel(QStringLiteral("table"));
        QTest::qWait(20);
        QCOMPARE(tables.count() + entity.count(), 0);
        QVERIFY(models.reloaded.isEmpty());

        env.generalShift.set(openShift("s1"));
        QTRY_COMPARE(tables.count(), 1); // the shift's own announcement
        tables.clear();
        env.updateModel(QStringLiteral("order"));
        QCOMPARE(tablesOf(tables), QStringList({"order"}));
        QCOMPARE(entity.count(), 1);
        QCOMPARE(entity.at(0).at(0).toString(), QStringLiteral("order"));

        env.updateModel(QStringLiteral("table"));
        QTRY_COMPARE(tables.count(), 2);
        QCOMPARE(models.reloaded, QStringList({"tableModel"}));
        QCOMPARE(tablesOf(tables).last(), QStringLiteral("table"));
    }

    void shiftReloadAnnouncesThenAsksForTheCurrentShift()
    {
        FakeModels models;
        AppEnv env;
        env.models().add(models.entry("shiftModel", {"shift"}, EnvModelEntry::FullReload::Branch));
        QSignalSpy branch(&env, &AppEnv::updateEnvEntity);
        env.updateAllModels();
        QTRY_VERIFY(!env.initialLoadPending);
        QTRY_COMPARE(branch.count(), 1);

        QStringList order;
        connect(&env, &AppEnv::tablesChanged, this,
                [&](const TableSet &t) { order << "tables:" + t.values().join(','); });
        connect(&env, &AppEnv::updateEnvEntity, this,
                [&](const QString &table) { order << "entity:" + table; });
        env.updateModel(QStringLiteral("shift"));
        QTRY_COMPARE(order, QStringList({"tables:shift", "entity:shift"}));
    }

    void userReloadRefreshesTheSignedInUser()
    {
        FakeModels models;
        AppEnv env;
        bool userStillThere = false;
        EnvModelEntry users = models.entry("userModel", {"user_general"});
        users.afterReload = [&] {
            if (!userStillThere)
                env.currentUser.set(User());
        };
        env.models().add(users);
        env.updateAllModels();
        QTRY_VERIFY(!env.initialLoadPending);
        User signedIn;
        signedIn.id = 5;
        env.currentUser.set(signedIn);

        QSignalSpy changed(&env.currentUser, &PrivateEnvVariable::changed);
        QSignalSpy tables(&env, &AppEnv::tablesChanged);
        env.updateModel(QStringLiteral("user_general"));
        QTRY_COMPARE(tables.count(), 1);
        QCOMPARE(env.currentUser.get().id, 0);
        QCOMPARE(changed.count(), 1);
    }

    void orderStatusesReloadForBothTables()
    {
        FakeModels models;
        AppEnv env;
        env.models().add(models.entry("orderStatusModel", {"receipt_status", "order_status"}));
        env.updateAllModels();
        QTRY_VERIFY(!env.initialLoadPending);
        models.reloaded.clear();
        QSignalSpy tables(&env, &AppEnv::tablesChanged);
        env.updateModel(QStringLiteral("order_status"));
        env.updateModel(QStringLiteral("receipt_status"));
        QTRY_COMPARE(tables.count(), 2);
        QCOMPARE(models.reloaded, QStringList({"orderStatusModel", "orderStatusModel"}));
    }

    // One failing model must not leave the rest of the models stale or keep
    // every later table update switched off.
    void fullReloadContinuesPastAFailingModel()
    {
        LogCapture log;
        FakeModels models;
        models.failing = {"menuModel"};
        AppEnv env;
        env.models().add(models.entry("menuModel", {"menu"}, EnvModelEntry::FullReload::Chain, 3));
        env.models().add(models.entry("userModel", {"user_general"}, EnvModelEntry::FullReload::Chain, 1));
        env.models().add(models.entry("menuCategoriesModel", {"menu_category"},
                                      EnvModelEntry::FullReload::Chain, 2));
        env.models().add(models.entry("barcodeModel", {"barcode"}, EnvModelEntry::FullReload::Chain, 4));
        env.models().add(models.entry("syncModel", {}, EnvModelEntry::FullReload::None));
        QSignalSpy tables(&env, &AppEnv::tablesChanged);

        env.updateAllModels();
        QTRY_VERIFY(!env.initialLoadPending);
        QCOMPARE(models.reloaded,
                 QStringList({"userModel", "menuCategoriesModel", "menuModel", "barcodeModel"}));
        QCOMPARE(tables.count(), 0); // the chain announces nothing
        QCOMPARE(log.messages(QStringLiteral("[ENV] op=updateAllModels status=error")),
                 QStringList({R"([ENV] op=updateAllModels status=error model="menuModel" msg="Ошибка базы" desc="locked")"}));

        // A failed per-table reload announces nothing.
        env.updateModel(QStringLiteral("menu"));
        QTest::qWait(30);
        QCOMPARE(tables.count(), 0);
        env.updateModel(QStringLiteral("barcode"));
        QTRY_COMPARE(tablesOf(tables), QStringList({"barcode"}));
    }

    void generalShiftBranchAnnouncesShiftTables()
    {
        FakeModels models;
        AppEnv env;
        EnvModelEntry shifts = models.entry("shiftModel", {"shift"}, EnvModelEntry::FullReload::Branch);
        shifts.afterFullReload = [&env] {
            env.tablesChanged({QStringLiteral("shift_transaction"), QStringLiteral("order")});
        };
        env.models().add(shifts);
        QStringList order;
        connect(&env, &AppEnv::tablesChanged, this, [&](const TableSet &t) {
            QStringList names = t.values();
            names.sort();
            order << "tables:" + names.join(',');
        });
        connect(&env, &AppEnv::updateEnvEntity, this,
                [&](const QString &table) { order << "entity:" + table; });
        env.updateAllModels();
        QTRY_COMPARE(order, QStringList({"tables:order,shift_transaction", "entity:shift"}));
    }
};

VX4_REGISTER_TEST(TestAppEnv)
#include "tst_appenv.moc"
