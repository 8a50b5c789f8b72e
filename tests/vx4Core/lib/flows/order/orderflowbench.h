#pragma once

#include "appcore/appenv.h"
#include "appcore/appservices.h"
#include "entities/order.h"
#include "entities/shift.h"
#include "entities/user.h"
#include "flows/flowfactory.h"
#include "flows/iflow.h"
#include "logic/logicservice.h"
#include "models/syncmodel.h"
#include "pointdbfixture.h"
#include "seedrows.h"
#include "services/businessaccess/businessaccessservice.h"
#include "services/mathcore/mathcoreservice.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <QStringList>
#include <QTest>
#include <memory>

// The order flows on a real point.db with the real query, business-rule and
// discount services, run the way AppCore runs them: created by key from the
// registry, results awaited with the event loop turning.
struct OrderFlowBench
{
    static constexpr int kUserId = 7;
    static inline const QString kShiftUuid = QStringLiteral("shift-1");

    PointDbFixture db{PointDbFixture::Migrated};
    AppEnv env;
    LogicService logic{&env};
    BusinessAccessService access{&env, &logic};
    MathCoreService math{&env, &logic};
    AppServices services;

    OrderFlowBench()
    {
        services.logicService = &logic;
        services.businessAccessService = &access;
        services.mathCoreService = &math;
        openShift();
        User user;
        user.id = kUserId;
        env.currentUser.set(user);
    }

    // The general shift the environment holds: created at `createdAt` (0: no
    // shift opened yet), closed at `closedAt` (0: open).
    void openShift(qint64 createdAt = 1000, qint64 closedAt = 0)
    {
        Shift shift;
        shift.uuid = createdAt ? kShiftUuid : QString();
        shift.created_at = createdAt;
        shift.closed_at = closedAt;
        shift.updated_at = createdAt + closedAt;
        env.generalShift.set(shift);
        // The environment answers a new shift with its own announcement of
        // "order"; let it pass before a test watches the flows'.
        QCoreApplication::processEvents();
    }

    // Runs the flow registered under `key` and gives its result as texts
    // (booleans as "<true>"/"<false>"), with what it queued to this thread
    // delivered.
    QStringList run(const QString &key, const QJsonObject &args = {})
    {
        std::unique_ptr<IFlow> flow(FlowFactory::create(key, &env, services, args));
        const QFuture<QList<QJSValue>> result = flow->run();
        if (!QTest::qWaitFor([&] { return result.isFinished(); }, kEventPatienceMs))
            return {QStringLiteral("<no result>")};
        QCoreApplication::processEvents();
        QStringList texts;
        for (const QJSValue &value : result.result())
            texts << (value.isBool() ? QString::fromLatin1(value.toBool() ? "<true>" : "<false>")
                                     : value.toString());
        return texts;
    }

    bool seed(const QString &table, const QVariantMap &values) const
    {
        return SeedRows::insert(table, values, db.db());
    }
    // An order of the open shift; `values` override the defaults.
    bool seedOrder(const QString &uuid, QVariantMap values = {}) const
    {
        QVariantMap row = SeedRows::values({{"uuid", uuid}, {"number", "1"},
                                            {"shift_uuid", kShiftUuid}, {"status", "created"},
                                            {"created_at", 100}, {"updated_at", 100}});
        row.insert(values);
        return seed(QStringLiteral("order"), row);
    }
    bool seedReceipt(const QString &uuid, const QString &orderUuid, QVariantMap values = {}) const
    {
        QVariantMap row = SeedRows::values({{"uuid", uuid}, {"order_uuid", orderUuid},
                                            {"shift_uuid", kShiftUuid}, {"type", "full"},
                                            {"is_paid", 0}, {"is_printed", 0},
                                            {"created_at", 100}, {"updated_at", 100}});
        row.insert(values);
        return seed(QStringLiteral("receipt"), row);
    }
    bool seedItem(const QString &uuid, const QString &receiptUuid, QVariantMap values = {}) const
    {
        QVariantMap row = SeedRows::values({{"uuid", uuid}, {"receipt_uuid", receiptUuid},
                                            {"menu_id", 1}, {"quantity", 1.0},
                                            {"menu_price", 10000}, {"price", 10000},
                                            {"total", 10000}, {"status", "pending"},
                                            {"created_at", 100}, {"updated_at", 100}});
        row.insert(values);
        return seed(QStringLiteral("receipt_item"), row);
    }

    // The stored order, or an empty one.
    Order storedOrder(const QString &uuid) const
    {
        QSqlQuery query(db.db());
        query.prepare(QStringLiteral("SELECT * FROM `order` WHERE uuid = ?"));
        query.addBindValue(uuid);
        Order order;
        if (query.exec() && query.next())
            order.fromQuery(query);
        return order;
    }

    QVariant value(const QString &sql) const { return db.scalar(sql); }
    int count(const QString &sql) const { return db.scalar(sql).toInt(); }

    // "name entity_uuid" of every journal row, oldest first.
    QStringList journal() const { return db.journal(); }
    // The body of the newest journal row of the entity.
    QJsonObject journalBody(const QString &entityUuid) const { return db.journalBody(entityUuid); }

    // From now on every journal write fails inside the flow's transaction.
    bool breakJournal() const
    {
        return db.exec(QStringLiteral("CREATE TRIGGER vx_test_journal_full BEFORE INSERT ON sync "
                                      "BEGIN SELECT RAISE(ABORT, 'journal full'); END"));
    }
};
