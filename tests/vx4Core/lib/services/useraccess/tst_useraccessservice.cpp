#include "appcore/appenv.h"
#include "logcapture.h"
#include "pointdbfixture.h"
#include "services/useraccess/useraccessservice.h"
#include "testrunner.h"

#include <QJSEngine>
#include <QSqlQuery>
#include <QtTest>

namespace {
constexpr int kRights = 28;

// A full access text of 'a' with `letter` at the given positions.
QString accessWith(std::initializer_list<std::pair<int, char>> letters, int length = kRights)
{
    QString access(length, QLatin1Char('a'));
    for (const auto &[id, letter] : letters)
        access[id] = QLatin1Char(letter);
    return access;
}

// A point whose staff the service looks PINs up in, and a signed-in user
// whose access text each test sets.
struct AccessPoint
{
    PointDbFixture db{PointDbFixture::Migrated};
    AppEnv env;
    UserAccessService service{&env};
    qint64 stamp = 0;

    bool addUser(int id, const QString &name, const QVariant &pin, const QString &access,
                 bool active = true, qint64 deletedAt = 0)
    {
        QSqlQuery query(db.db());
        query.prepare(QStringLiteral(
            "INSERT INTO user_general (id, firstname, lastname, pin, access, is_active, "
            "deleted_at, updated_at) VALUES (?, ?, 'Staff', ?, ?, ?, ?, 1)"));
        query.addBindValue(id);
        query.addBindValue(name);
        query.addBindValue(pin);
        query.addBindValue(access);
        query.addBindValue(active ? 1 : 0);
        query.addBindValue(deletedAt ? QVariant(deletedAt) : QVariant());
        return query.exec();
    }

    bool loadUsers()
    {
        QFuture<void> loaded = env.userModel.update();
        QDeadlineTimer deadline(5000);
        while (!loaded.isFinished() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return loaded.isFinished();
    }

    void signIn(const QString &access)
    {
        User user;
        user.id = 100;
        user.firstname = QStringLiteral("Cashier");
        user.access = access;
        user.updated_at = ++stamp; // a new row version, so the change is taken
        env.currentUser.set(user);
    }
};

enum class Outcome { Pending, Granted, Failed, Cancelled };

// How a request future stands; `message`/`description` of a failure.
Outcome outcomeOf(QFuture<void> future, QString *message = nullptr, QString *description = nullptr)
{
    if (!future.isFinished())
        return Outcome::Pending;
    try {
        future.waitForFinished();
    } catch (const AppException &e) {
        if (message)
            *message = e.message();
        if (description)
            *description = e.description();
        return Outcome::Failed;
    }
    return future.isCanceled() ? Outcome::Cancelled : Outcome::Granted;
}

// A QML-like callback that records every call's arguments.
struct Callback
{
    QJSEngine engine;
    QJSValue function;

    Callback()
    {
        engine.globalObject().setProperty(QStringLiteral("calls"), engine.newArray());
        function = engine.evaluate(QStringLiteral(
            "(function() { calls.push(Array.prototype.slice.call(arguments)); })"));
    }
    int count() const
    {
        return engine.globalObject().property(QStringLiteral("calls")).property(QStringLiteral("length")).toInt();
    }
    QVariantList call(int i) const
    {
        return engine.globalObject().property(QStringLiteral("calls")).property(quint32(i)).toVariant().toList();
    }
};
}

Q_DECLARE_METATYPE(Outcome)

// The synchronous tests of actions and views against the access text.
class TestUserAccessRights : public QObject
{
    Q_OBJECT
private slots:
    void rightsByKeyAndId_data()
    {
        QTest::addColumn<QString>("access");
        QTest::addColumn<QString>("test"); // accessTo or viewTo
        QTest::addColumn<QVariant>("what"); // a key or a right id
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<QString>("critical"); // the one critical line, or none

        const QString none;
        QTest::newRow("empty access refuses an action") << "" << "accessTo" << QVariant("open_shift") << false << none;
        QTest::newRow("empty access refuses an action by id") << "" << "accessTo" << QVariant(1) << false << none;
        QTest::newRow("empty access refuses a view") << "" << "viewTo" << QVariant("view_stats_shifts") << false << none;
        QTest::newRow("'a' allows its action") << "a" << "accessTo" << QVariant("open_shift") << true << none;
        QTest::newRow("an action past the end is allowed") << "a" << "accessTo" << QVariant("close_shift") << true << none;
        QTest::newRow("a view past the end is refused") << "a" << "viewTo" << QVariant("view_stats_shifts") << false << none;
        QTest::newRow("'d' refuses edit_order at 9") << accessWith({{9, 'd'}}) << "accessTo" << QVariant("edit_order") << false << none;
        QTest::newRow("'i' allows edit_order here") << accessWith({{9, 'i'}}) << "accessTo" << QVariant("edit_order") << true << none;
        QTest::newRow("'x' allows edit_order here") << accessWith({{9, 'x'}}) << "accessTo" << QVariant("edit_order") << true << none;
        QTest::newRow("'d' at 9 refuses id 9") << accessWith({{9, 'd'}}) << "accessTo" << QVariant(9) << false << none;
        QTest::newRow("'d' at 8 leaves edit_order") << accessWith({{8, 'd'}}) << "accessTo" << QVariant("edit_order") << true << none;
        QTest::newRow("order_dangerous_operation is 15") << accessWith({{15, 'd'}}) << "accessTo" << QVariant("order_dangerous_operation") << false << none;
        QTest::newRow("create_transaction is 13") << accessWith({{13, 'd'}}) << "accessTo" << QVariant("create_transaction") << false << none;
        QTest::newRow("crud_moving is 23, not 22") << accessWith({{22, 'd'}}) << "accessTo" << QVariant("crud_moving") << true << none;
        QTest::newRow("crud_moving refused at 23") << accessWith({{23, 'd'}}) << "accessTo" << QVariant("crud_moving") << false << none;
        QTest::newRow("remove_item is the last right") << accessWith({{27, 'd'}}) << "accessTo" << QVariant(27) << false << none;
        QTest::newRow("'i' refuses a view") << accessWith({{3, 'i'}}) << "viewTo" << QVariant("view_stats_shifts") << false << none;
        QTest::newRow("'x' refuses a view") << accessWith({{4, 'x'}}) << "viewTo" << QVariant("view_other_personal_shift") << false << none;
        QTest::newRow("'a' allows a view") << accessWith({}) << "viewTo" << QVariant("view_warehouse_reports") << true << none;
        QTest::newRow("'a' allows a view by id") << accessWith({}) << "viewTo" << QVariant(14) << true << none;
        QTest::newRow("a view id is no action") << accessWith({}) << "accessTo" << QVariant(3)
                                               << false << "[USERACCESS] op=check status=unknown action=3";
        QTest::newRow("an action id is no view") << accessWith({}) << "viewTo" << QVariant(0)
                                                << false << "[USERACCESS] op=viewCheck status=unknown view=0";
        QTest::newRow("id 22 is a view only") << accessWith({}) << "accessTo" << QVariant(22)
                                             << false << "[USERACCESS] op=check status=unknown action=22";
        QTest::newRow("an unknown action key is quoted") << accessWith({}) << "accessTo" << QVariant("fly \"away\"")
                                                        << false << "[USERACCESS] op=check status=unknown action=\"fly \\\"away\\\"\"";
        QTest::newRow("an action key is no view") << accessWith({}) << "viewTo" << QVariant("open_shift")
                                                 << false << "[USERACCESS] op=viewCheck status=unknown view=\"open_shift\"";
        QTest::newRow("an unknown key with empty access still logs") << "" << "accessTo" << QVariant("nope")
                                                                    << false << "[USERACCESS] op=check status=unknown action=\"nope\"";
    }
    void rightsByKeyAndId()
    {
        QFETCH(QString, access);
        QFETCH(QString, test);
        QFETCH(QVariant, what);
        QFETCH(bool, allowed);
        QFETCH(QString, critical);

        AccessPoint point;
        point.signIn(access);
        LogCapture log;
        const bool byId = what.metaType() == QMetaType::fromType<int>();
        bool answer = false;
        if (test == QLatin1String("accessTo"))
            answer = byId ? point.service.accessTo(what.toInt()) : point.service.accessTo(what.toString());
        else
            answer = byId ? point.service.viewTo(what.toInt()) : point.service.viewTo(what.toString());
        QCOMPARE(answer, allowed);

        const QList<LogCapture::Line> lines = log.lines();
        if (critical.isEmpty()) {
            QCOMPARE(lines.size(), 0);
        } else {
            QCOMPARE(lines.size(), 1);
            QCOMPARE(lines.at(0).message, critical);
            QCOMPARE(lines.at(0).level, 3);
            QCOMPARE(lines.at(0).file, QByteArray("useraccessservice.cpp"));
            QCOMPARE(lines.at(0).function,
                     QByteArray(test == QLatin1String("accessTo") ? "UserAccessService::accessTo"
                                                                  : "UserAccessService::viewTo"));
        }
    }

    // A new user takes effect at the next call.
    void readsTheCurrentUserAtEveryCall()
    {
        AccessPoint point;
        point.signIn(accessWith({{9, 'd'}}));
        QVERIFY(!point.service.accessTo(QStringLiteral("edit_order")));
        point.signIn(accessWith({}));
        QVERIFY(point.service.accessTo(QStringLiteral("edit_order")));
        point.env.currentUser.set(User());
        QVERIFY(!point.service.accessTo(QStringLiteral("edit_order")));
    }
};

// can() with a future, PIN confirmation by another user, reject().
class TestUserAccessRequests : public QObject
{
    Q_OBJECT
private:
    // The cashier needs a confirmation for close_shift (1) and open_shift (0).
    static void seedStaff(AccessPoint &point)
    {
        QVERIFY(point.addUser(1, QStringLiteral("Inactive"), QStringLiteral("6666"), accessWith({{1, 'd'}}), false));
        QVERIFY(point.addUser(2, QStringLiteral("Boss"), QStringLiteral("1111"), accessWith({})));
        QVERIFY(point.addUser(3, QStringLiteral("Clerk"), QStringLiteral("2222"), accessWith({{1, 'i'}})));
        QVERIFY(point.addUser(4, QStringLiteral("Guard"), QStringLiteral("3333"), accessWith({{1, 'd'}})));
        QVERIFY(point.addUser(5, QStringLiteral("Former"), QStringLiteral("4444"), accessWith({}), false));
        QVERIFY(point.addUser(6, QStringLiteral("Gone"), QStringLiteral("5555"), accessWith({}), true, 1700000000));
        QVERIFY(point.addUser(7, QStringLiteral("Blank"), QStringLiteral(""), accessWith({})));
        QVERIFY(point.addUser(8, QStringLiteral("Heir"), QStringLiteral("6666"), accessWith({})));
        QVERIFY(point.addUser(9, QStringLiteral("Short"), QStringLiteral("7777"), QStringLiteral("a")));
        QVERIFY(point.addUser(10, QStringLiteral("Rightless"), QStringLiteral("8080"), QString()));
        QVERIFY(point.loadUsers());
        point.signIn(accessWith({{0, 'i'}, {1, 'i'}, {9, 'd'}}));
    }

private slots:
    void answersAtOnce_data()
    {
        QTest::addColumn<QString>("access");
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<Outcome>("outcome");
        QTest::newRow("every right 'a'") << accessWith({}) << QStringList{"close_shift", "edit_order"} << Outcome::Granted;
        QTest::newRow("rights past the end count as granted") << "a" << QStringList{"remove_item"} << Outcome::Granted;
        QTest::newRow("'d' refuses") << accessWith({{9, 'd'}}) << QStringList{"edit_order"} << Outcome::Failed;
        QTest::newRow("'x' refuses in a request") << accessWith({{9, 'x'}}) << QStringList{"edit_order"} << Outcome::Failed;
        QTest::newRow("'d' after an 'i' still refuses") << accessWith({{1, 'i'}, {9, 'd'}})
                                                      << QStringList{"close_shift", "edit_order"} << Outcome::Failed;
        QTest::newRow("an empty list is granted") << accessWith({}) << QStringList{} << Outcome::Granted;
    }
    void answersAtOnce()
    {
        QFETCH(QString, access);
        QFETCH(QStringList, actions);
        QFETCH(Outcome, outcome);
        AccessPoint point;
        point.signIn(access);
        QSignalSpy asked(&point.service, &UserAccessService::requestAccess);
        QString message = QStringLiteral("unset");
        QString description = QStringLiteral("unset");
        QCOMPARE(outcomeOf(point.service.can(actions), &message, &description), outcome);
        QCOMPARE(asked.count(), 0);
        if (outcome == Outcome::Failed) {
            // A refused right fails with the plain default error.
            QCOMPARE(message, QStringLiteral("Неизвестная ошибка"));
            QCOMPARE(description, QString());
        }
    }

    void refusedBeforeAnyRequest_data()
    {
        QTest::addColumn<QString>("access");
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<QString>("critical");
        QTest::newRow("an unknown first key, only it is logged")
            << accessWith({}) << QStringList{"nope", "also_nope"} << "[USERACCESS] op=check status=unknown action=\"nope\"";
        QTest::newRow("an unknown second key")
            << accessWith({}) << QStringList{"open_shift", "nope"} << "[USERACCESS] op=check status=unknown action=\"nope\"";
        QTest::newRow("no access text")
            << "" << QStringList{"open_shift", "close_shift"}
            << "[USERACCESS] op=check status=unknown access=\"open_shift, close_shift\"";
    }
    void refusedBeforeAnyRequest()
    {
        QFETCH(QString, access);
        QFETCH(QStringList, actions);
        QFETCH(QString, critical);
        AccessPoint point;
        seedStaff(point);
        // A request waiting for a PIN stays held through the refusal.
        QFuture<void> waiting = point.service.can(QStringLiteral("close_shift"));
        QCOMPARE(outcomeOf(waiting), Outcome::Pending);

        point.signIn(access);
        LogCapture log;
        QString message = QStringLiteral("unset");
        QString description = QStringLiteral("unset");
        QCOMPARE(outcomeOf(point.service.can(actions), &message, &description), Outcome::Failed);
        QCOMPARE(message, QString());
        QCOMPARE(description, QString());
        QCOMPARE(log.messages(QStringLiteral("[USERACCESS]")), QStringList{critical});
        QCOMPARE(log.lines().at(0).level, 3);

        QCOMPARE(outcomeOf(waiting), Outcome::Pending);
        QVERIFY(point.service.pinCodeAccess(QStringLiteral("1111")));
        QCOMPARE(outcomeOf(waiting), Outcome::Granted);
    }

    void confirmedByAnotherUsersPin_data()
    {
        QTest::addColumn<QString>("pin");
        QTest::addColumn<bool>("granted");
        QTest::newRow("a user holding 'a' confirms") << "1111" << true;
        QTest::newRow("a user holding it past the end confirms") << "7777" << true;
        QTest::newRow("a user with 'i' does not confirm") << "2222" << false;
        QTest::newRow("a user with 'd' does not confirm") << "3333" << false;
        QTest::newRow("a user without any access text does not confirm") << "8080" << false;
        QTest::newRow("a PIN of nobody") << "9999" << false;
        QTest::newRow("an empty PIN, though a user has one stored empty") << "" << false;
        QTest::newRow("an inactive user's PIN") << "4444" << false;
        QTest::newRow("a deleted user's PIN") << "5555" << false;
        QTest::newRow("a reused PIN finds the active holder") << "6666" << true;
        QTest::newRow("PINs are compared exactly") << "1111 " << false;
    }
    void confirmedByAnotherUsersPin()
    {
        QFETCH(QString, pin);
        QFETCH(bool, granted);
        AccessPoint point;
        seedStaff(point);
        QSignalSpy asked(&point.service, &UserAccessService::requestAccess);
        QFuture<void> request = point.service.can(QStringLiteral("close_shift"));
        QCOMPARE(asked.count(), 1);
        QCOMPARE(outcomeOf(request), Outcome::Pending);

        LogCapture log;
        QCOMPARE(point.service.pinCodeAccess(pin), granted);
        QCOMPARE(outcomeOf(request), granted ? Outcome::Granted : Outcome::Pending);
        if (granted) {
            QCOMPARE(log.messages(QStringLiteral("[USERACCESS] op=impersonate result=grant")),
                     QStringList{"[USERACCESS] op=impersonate result=grant action=\"close_shift\""});
        } else {
            QCOMPARE(log.messages(QStringLiteral("[USERACCESS] op=impersonate result=deny")),
                     QStringList{"[USERACCESS] op=impersonate result=deny action=\"close_shift\""});
            // Still held: the right PIN confirms it afterwards.
            QVERIFY(point.service.pinCodeAccess(QStringLiteral("1111")));
            QCOMPARE(outcomeOf(request), Outcome::Granted);
        }
        if (!pin.trimmed().isEmpty()) {
            for (const QString &line : log.messages())
                QVERIFY2(!line.contains(pin.trimmed()), qPrintable(line));
        }
    }

    void aConfirmerMustHoldEveryRight()
    {
        AccessPoint point;
        seedStaff(point);
        QVERIFY(point.addUser(20, QStringLiteral("Half"), QStringLiteral("8888"), accessWith({{0, 'i'}})));
        QVERIFY(point.loadUsers());
        QFuture<void> request = point.service.can(QStringList{"open_shift", "close_shift"});
        QCOMPARE(outcomeOf(request), Outcome::Pending);
        QVERIFY(!point.service.pinCodeAccess(QStringLiteral("8888")));
        QVERIFY(point.service.pinCodeAccess(QStringLiteral("1111")));
        QCOMPARE(outcomeOf(request), Outcome::Granted);
    }

    void rejectCancelsTheWaitingRequest()
    {
        AccessPoint point;
        seedStaff(point);
        QFuture<void> request = point.service.can(QStringLiteral("close_shift"));
        point.service.reject();
        QCOMPARE(outcomeOf(request), Outcome::Cancelled);
        // The settled request is still held: a good PIN answers true but
        // changes nothing.
        QVERIFY(point.service.pinCodeAccess(QStringLiteral("1111")));
        QCOMPARE(outcomeOf(request), Outcome::Cancelled);
    }

    void aSecondRequestCancelsTheFirst()
    {
        AccessPoint point;
        seedStaff(point);
        QFuture<void> first = point.service.can(QStringLiteral("close_shift"));
        QFuture<void> second = point.service.can(QStringLiteral("open_shift"));
        QCOMPARE(outcomeOf(first), Outcome::Cancelled);
        QCOMPARE(outcomeOf(second), Outcome::Pending);
        QVERIFY(point.service.pinCodeAccess(QStringLiteral("1111")));
        QCOMPARE(outcomeOf(second), Outcome::Granted);
        QCOMPARE(outcomeOf(first), Outcome::Cancelled);

        // An empty list replaces a waiting request too.
        QFuture<void> third = point.service.can(QStringLiteral("close_shift"));
        QCOMPARE(outcomeOf(point.service.can(QStringList{})), Outcome::Granted);
        QCOMPARE(outcomeOf(third), Outcome::Cancelled);
    }

    // A continuation of the granted future may ask again from inside.
    void aContinuationMayAskAgain()
    {
        AccessPoint point;
        seedStaff(point);
        QFuture<void> inner;
        QFuture<void> request = point.service.can(QStringLiteral("close_shift"));
        auto chained = request.then([&] { inner = point.service.can(QStringLiteral("open_shift")); });
        QVERIFY(point.service.pinCodeAccess(QStringLiteral("1111")));
        QCOMPARE(outcomeOf(request), Outcome::Granted);
        QVERIFY(chained.isFinished());
        QCOMPARE(outcomeOf(inner), Outcome::Pending);
        point.service.reject();
        QCOMPARE(outcomeOf(inner), Outcome::Cancelled);
    }

    // A listener of the replaced request asks again from inside its
    // cancellation: every future ends, none is lost in between.
    void aCancelledListenerMayAskAgain()
    {
        AccessPoint point;
        seedStaff(point);
        QFuture<void> again;
        QFuture<void> first = point.service.can(QStringLiteral("close_shift"));
        auto listener = first.onCanceled([&] { again = point.service.can(QStringLiteral("open_shift")); });
        QFuture<void> last = point.service.can(QStringLiteral("create_order"));
        QCOMPARE(outcomeOf(first), Outcome::Cancelled);
        QVERIFY(listener.isFinished());
        // Asked while the later request was being held: that one replaces it.
        QCOMPARE(outcomeOf(again), Outcome::Cancelled);
        QCOMPARE(outcomeOf(last), Outcome::Granted);

        // The same from a waiting request that the later one replaces.
        QFuture<void> waiting = point.service.can(QStringLiteral("close_shift"));
        auto asks = waiting.onCanceled([&] { again = point.service.can(QStringLiteral("create_order")); });
        QFuture<void> pending = point.service.can(QStringLiteral("open_shift"));
        QCOMPARE(outcomeOf(waiting), Outcome::Cancelled);
        QVERIFY(asks.isFinished());
        QCOMPARE(outcomeOf(again), Outcome::Granted); // answered at once
        QCOMPARE(outcomeOf(pending), Outcome::Pending);
        QVERIFY(point.service.pinCodeAccess(QStringLiteral("1111")));
        QCOMPARE(outcomeOf(pending), Outcome::Granted);
    }

    void pinWithoutAnyRequest()
    {
        AccessPoint point;
        seedStaff(point);
        LogCapture log;
        QVERIFY(!point.service.pinCodeAccess(QStringLiteral("1111")));
        QCOMPARE(log.lines().size(), 0);
    }
};

// can() answering a QML callback.
class TestUserAccessCallbacks : public QObject
{
    Q_OBJECT
private slots:
    void answersTheCallback_data()
    {
        QTest::addColumn<QString>("access");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QVariantList>("calls"); // the one argument of each call
        QTest::newRow("granted: false") << accessWith({}) << "edit_order" << QVariantList{false};
        QTest::newRow("refused: never called") << accessWith({{9, 'd'}}) << "edit_order" << QVariantList{};
        QTest::newRow("waiting for a PIN: not yet called") << accessWith({{9, 'i'}}) << "edit_order" << QVariantList{};
        QTest::newRow("unknown key: true") << accessWith({}) << "nope" << QVariantList{true};
        QTest::newRow("no access text: the notice") << "" << "edit_order"
                                                    << QVariantList{QStringLiteral("Доступ не определен")};
    }
    void answersTheCallback()
    {
        QFETCH(QString, access);
        QFETCH(QString, action);
        QFETCH(QVariantList, calls);
        AccessPoint point;
        point.signIn(access);
        Callback cb;
        point.service.can(action, cb.function);
        QCOMPARE(cb.count(), calls.size());
        for (int i = 0; i < calls.size(); ++i)
            QCOMPARE(cb.call(i), QVariantList{calls.at(i)});
    }

    void aPinAnswersTheHeldCallbackOnly()
    {
        AccessPoint point;
        QVERIFY(point.addUser(2, QStringLiteral("Boss"), QStringLiteral("1111"), accessWith({})));
        QVERIFY(point.loadUsers());
        point.signIn(accessWith({{0, 'i'}, {1, 'i'}}));
        Callback first;
        Callback second;
        QSignalSpy asked(&point.service, &UserAccessService::requestAccess);
        point.service.can(QStringLiteral("close_shift"), first.function);
        point.service.can(QStringLiteral("open_shift"), second.function);
        QCOMPARE(asked.count(), 2);
        QVERIFY(point.service.pinCodeAccess(QStringLiteral("1111")));
        QCOMPARE(first.count(), 0);
        QCOMPARE(second.count(), 1);
        QCOMPARE(second.call(0), QVariantList{false});
        point.service.reject();
        QCOMPARE(second.count(), 1);
    }
};

VX4_REGISTER_TEST(TestUserAccessRights)
VX4_REGISTER_TEST(TestUserAccessRequests)
VX4_REGISTER_TEST(TestUserAccessCallbacks)
#include "tst_useraccessservice.moc"
