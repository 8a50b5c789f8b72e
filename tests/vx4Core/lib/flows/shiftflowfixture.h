#pragma once

#include "appcore/appenv.h"
#include "appcore/appservices.h"
#include "flows/flowfactory.h"
#include "flows/iflow.h"
#include "flowvalues.h"
#include "logic/logicservice.h"
#include "patience.h"
#include "pointdbfixture.h"
#include "services/businessaccess/businessaccessservice.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlError>
#include <QSqlQuery>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

// The environment a shift, sign-in or client flow runs in: a migrated
// point.db, the environment with its models, the query and business-rule
// services. Flows are created by key as AppCore does and awaited with the
// event loop turning, so the steps they queue for after the commit have run
// when run() returns.
struct ShiftFlowFixture
{
    PointDbFixture db{PointDbFixture::Migrated};
    AppEnv env;
    LogicService logic{&env};
    BusinessAccessService access{&env, &logic};
    AppServices services;

    ShiftFlowFixture()
    {
        services.logicService = &logic;
        services.businessAccessService = &access;
    }

    QList<QJSValue> run(const QString &key, const QJsonObject &args = {})
    {
        std::unique_ptr<IFlow> flow(FlowFactory::create(key, &env, services, args));
        QFuture<QList<QJSValue>> result = flow->run();
        if (!QTest::qWaitFor([&] { return result.isFinished(); }, kEventPatienceMs))
            return {QJSValue(QStringLiteral("<no result>"))};
        settle();
        return result.result();
    }
    QStringList texts(const QString &key, const QJsonObject &args = {})
    {
        return flowValueTexts(run(key, args));
    }

    // Lets queued steps (variable writes, model rows, signals) land.
    static void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }

    // A user of user_general; `pin` null: stored without a PIN.
    bool addUser(int id, const QString &pin, qint64 updatedAt = 1) const
    {
        QSqlQuery query(db.db());
        query.prepare(QStringLiteral("INSERT INTO user_general (id, firstname, lastname, pin, "
                                     "is_active, created_at, updated_at) VALUES (?, 'U', 'S', ?, "
                                     "1, 1, ?)"));
        query.addBindValue(id);
        query.addBindValue(pin.isNull() ? QVariant() : QVariant(pin));
        query.addBindValue(updatedAt);
        return query.exec();
    }
    // Loads the users with a PIN into the user model.
    bool loadUsers()
    {
        QFuture<void> loaded = env.userModel.update(QString());
        return QTest::qWaitFor([&] { return loaded.isFinished(); }, kEventPatienceMs);
    }

    // A shift row: `closedAt` 0 is open (NULL).
    bool addShift(const QString &uuid, const QString &type, int number, qint64 createdAt,
                  qint64 closedAt = 0, int userId = 1, const QString &parent = QString()) const
    {
        QSqlQuery query(db.db());
        query.prepare(QStringLiteral(
            "INSERT INTO shift (uuid, parent_uuid, type, number, user_id, is_fiscal, created_by, "
            "created_amount, closed_amount, created_at, updated_at, closed_at) "
            "VALUES (?, ?, ?, ?, ?, 0, ?, 0, 0, ?, ?, ?)"));
        query.addBindValue(uuid);
        query.addBindValue(parent.isEmpty() ? QVariant() : QVariant(parent));
        query.addBindValue(type);
        query.addBindValue(number);
        query.addBindValue(userId);
        query.addBindValue(userId);
        query.addBindValue(createdAt);
        query.addBindValue(createdAt);
        query.addBindValue(closedAt == 0 ? QVariant() : QVariant(closedAt));
        if (!query.exec()) {
            qWarning() << "shift row failed:" << query.lastError().text();
            return false;
        }
        return true;
    }
    Shift shift(const QString &uuid) const
    {
        QSqlQuery query(db.db());
        query.prepare(QStringLiteral("SELECT * FROM shift WHERE uuid = ?"));
        query.addBindValue(uuid);
        Shift shift;
        if (query.exec() && query.next())
            shift.fromQuery(query);
        return shift;
    }
    // A shift as the environment would hold it.
    static Shift heldShift(const QString &uuid, const QString &type, qint64 createdAt,
                           qint64 closedAt = 0)
    {
        Shift shift;
        shift.uuid = uuid;
        shift.type = type;
        shift.created_at = createdAt;
        // A closed copy counts as a change of the held shift.
        shift.updated_at = closedAt != 0 ? closedAt : createdAt;
        shift.closed_at = closedAt;
        return shift;
    }
    void setMaster(bool master)
    {
        TermianlConfig config = env.terminalConfig.get();
        config.is_master = master;
        env.terminalConfig.set(config);
    }

    // Whether one of the announcements was exactly `tables`.
    static bool announced(const QSignalSpy &spy, const TableSet &tables)
    {
        for (const QList<QVariant> &arguments : spy) {
            if (arguments.value(0).value<TableSet>() == tables)
                return true;
        }
        return false;
    }

    int count(const QString &sql) const { return db.scalar(sql).toInt(); }
    // "name entity_uuid" of every journal row, in written order.
    QStringList journal() const { return db.journal(); }
    // The body of the journal row of that entity (the last one), as JSON.
    QJsonObject journalBody(const QString &entityUuid) const { return db.journalBody(entityUuid); }
    // Makes every insert into `table` fail.
    bool breakInserts(const QString &table) const
    {
        return db.exec(QStringLiteral("CREATE TRIGGER break_%1 BEFORE INSERT ON `%1` BEGIN "
                                      "SELECT RAISE(ABORT, 'disk says no'); END")
                           .arg(table));
    }
};
