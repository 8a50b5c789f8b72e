#pragma once

#include "appcore/appenv.h"
#include "appcore/appservices.h"
#include "entities/order.h"
#include "flows/flowfactory.h"
#include "flows/flowresult.h"
#include "flows/iflow.h"
#include "logic/logicservice.h"
#include "models/syncmodel.h"
#include "pointdbfixture.h"
#include "seedrows.h"
#include "services/businessaccess/businessaccessservice.h"
#include "services/devices/codecheckservice.h"
#include "services/mathcore/mathcoreservice.h"
#include "shared/asyncsqlquery.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QtTest>
#include <cmath>
#include <memory>

// A point database with the real business-rules services and an environment
// whose current order the receipt-item flows change. Seed rows, reload the
// models, select an order, then run flows by key.
class ItemFlowEnv
{
public:
    PointDbFixture db{PointDbFixture::Migrated};
    AppEnv env;
    LogicService logic{&env};
    MathCoreService math{&env, &logic};
    BusinessAccessService access{&env, &logic};
    CodeCheckService codeCheck{&env};
    AppServices services;

    ItemFlowEnv()
    {
        services.logicService = &logic;
        services.mathCoreService = &math;
        services.businessAccessService = &access;
        services.codeCheckService = &codeCheck;
    }

    bool isReady() const { return db.isReady(); }

    bool seed(const char *table, const QVariantMap &values) const
    {
        return SeedRows::insert(QString::fromLatin1(table), values, db.db());
    }

    // A live receipt item of quantity 1 at `price`, without discounts.
    bool seedItem(const char *uuid, const char *receipt, int menu, int price, qint64 createdAt) const
    {
        return SeedRows::insert(
            QStringLiteral("receipt_item"),
            SeedRows::values({{"uuid", uuid}, {"receipt_uuid", receipt}, {"menu_id", menu},
                              {"quantity", 1.0}, {"menu_price", price}, {"price", price},
                              {"total", price}, {"discount_amount", 0}, {"discount_receipt", 0},
                              {"created_at", createdAt}, {"updated_at", 1}}),
            db.db());
    }

    static bool settle(const QFuture<void> &future)
    {
        QDeadlineTimer deadline(5000);
        while (!future.isFinished() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::processEvents();
        return future.isFinished();
    }

    // Loads the list models the flows read after the rows are seeded.
    bool loadModels()
    {
        return settle(env.menuModel.update({})) && settle(env.barcodeModel.update({}))
            && settle(env.discountModel.update({})) && settle(env.kktPaymentObjectModel.update({}))
            && settle(env.recipeChangeModel.update({}))
            && settle(env.recipeChangeToModel.update({}));
    }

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

    // Makes the stored order the current one (GUI thread: at once).
    void select(const QString &uuid) { env.selectedOrder.set(storedOrder(uuid)); }

    FlowResult run(const QString &key, const QJsonObject &args)
    {
        std::unique_ptr<IFlow> flow(FlowFactory::create(key, &env, services, args));
        QFuture<QList<QJSValue>> future = flow->run();
        // A wait for the flow's end, not a bound on its time: a flow of a
        // thousand items took over 10 s on two cores busy with other work.
        if (!QTest::qWaitFor([&] { return future.isFinished(); }, 120000))
            return FlowResult::failure(QStringLiteral("timeout"), key);
        // Let the after-commit steps queued to this thread land.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        return FlowResult(future.result());
    }

    // The failure's message; empty for a success, also for [false].
    static QString message(const FlowResult &result)
    {
        return result.isFailure() ? result.first() : QString();
    }

    QVariant scalar(const QString &sql) const { return db.scalar(sql); }
    int count(const QString &table, const QString &where = QStringLiteral("1")) const
    {
        return db.scalar(QStringLiteral("SELECT COUNT(*) FROM `%1` WHERE %2").arg(table, where)).toInt();
    }

    // "name entity_uuid" of every journal row, in written order.
    QStringList journal() const { return db.journal(); }

    // The body of the last journal row of the entity.
    QJsonObject journalBody(const QString &entityUuid) const { return db.journalBody(entityUuid); }

    // Every journal write fails from now on.
    bool breakJournal() const
    {
        return db.exec(QStringLiteral("CREATE TRIGGER journal_broken BEFORE INSERT ON sync "
                                      "BEGIN SELECT RAISE(ABORT, 'journal broken'); END"));
    }

    // What holds after any flow: no figure below 0, of an item or of its
    // modifier rows; every modifier row adding up to its price
    // (brokenModifier); a live item's discount within its gross (its modifiers'
    // whole amounts included) and its total its gross less both discounts;
    // each live receipt holding its items' shares; the order's base sum not
    // below 0. Empty when it all holds, else what broke.
    QString brokenMoney() const
    {
        QSqlQuery query(db.db());
        query.exec("SELECT uuid, total, price, discount_amount, discount_receipt_amount "
                   "FROM receipt_item_recipe_change WHERE COALESCE(deleted_at, 0) = 0");
        while (query.next()) {
            for (int i = 1; i <= 4; ++i) {
                if (query.value(i).toLongLong() < 0)
                    return QStringLiteral("modifier %1: total %2, price %3, discount %4, share %5")
                        .arg(query.value(0).toString(), query.value(1).toString(),
                             query.value(2).toString(), query.value(3).toString(),
                             query.value(4).toString());
            }
        }
        query.exec("SELECT uuid, receipt_uuid, CAST(menu_price * quantity AS INTEGER) + COALESCE(("
                   "  SELECT SUM(c.total + COALESCE(c.discount_amount, 0)"
                   "             + COALESCE(c.discount_receipt_amount, 0))"
                   "  FROM receipt_item_recipe_change c WHERE c.receipt_item_uuid = receipt_item.uuid"
                   "  AND COALESCE(c.deleted_at, 0) = 0 AND NOT COALESCE(c.is_removed, 0)), 0), "
                   "discount_amount, discount_receipt, total FROM receipt_item WHERE deleted_at IS NULL");
        QMap<QString, qint64> shares;
        while (query.next()) {
            const qint64 gross = query.value(2).toLongLong();
            const qint64 item = query.value(3).toLongLong();
            const qint64 share = query.value(4).toLongLong();
            const qint64 total = query.value(5).toLongLong();
            if (item < 0 || share < 0 || total < 0 || item > gross || total != gross - item - share)
                return QStringLiteral("item %1: gross %2, item discount %3, share %4, total %5")
                    .arg(query.value(0).toString()).arg(gross).arg(item).arg(share).arg(total);
            shares[query.value(1).toString()] += share;
        }
        query.exec("SELECT uuid, discount_amount, discount_base_sum FROM receipt WHERE deleted_at IS NULL");
        while (query.next()) {
            if (query.value(1).toLongLong() != shares.value(query.value(0).toString())
                || query.value(2).toLongLong() < 0)
                return "receipt " + query.value(0).toString() + " holds " + query.value(1).toString()
                    + "|" + query.value(2).toString();
        }
        if (scalar("SELECT MIN(COALESCE(discount_base_sum, 0)) FROM `order`").toLongLong() < 0)
            return QStringLiteral("the order's base sum is below 0");
        return brokenModifier();
    }

    // Every live modifier row (of the order `orderUuid`, or of any) adds up
    // to its price: total + discount_amount + discount_receipt_amount = its
    // step price × its quantity, the step price being base_price, times the
    // dish's quantity for a replacing change, and 0 for a sub-free
    // alternative below 0 steps. Empty when it holds, else the first row
    // that breaks it.
    QString brokenModifier(const QString &orderUuid = QString()) const
    {
        QSqlQuery query(db.db());
        query.prepare(QStringLiteral(
            "SELECT c.uuid, c.total, COALESCE(c.discount_amount, 0), "
            "COALESCE(c.discount_receipt_amount, 0), COALESCE(c.base_price, 0), c.quantity, "
            "ri.quantity, COALESCE(rc.type, ''), COALESCE(rt.is_sub_free, 0) "
            "FROM receipt_item_recipe_change c JOIN receipt_item ri ON ri.uuid = c.receipt_item_uuid "
            "JOIN receipt r ON r.uuid = ri.receipt_uuid "
            "LEFT JOIN recipe_change_to rt ON rt.id = c.recipe_change_to_id "
            "LEFT JOIN recipe_change rc ON rc.id = rt.recipe_change_id "
            "WHERE COALESCE(c.deleted_at, 0) = 0 AND NOT COALESCE(c.is_removed, 0) "
            "AND (? = '' OR r.order_uuid = ?)"));
        // A null text would bind as NULL, which no row's order equals.
        const QString order = orderUuid.isNull() ? QStringLiteral("") : orderUuid;
        query.addBindValue(order);
        query.addBindValue(order);
        query.exec();
        while (query.next()) {
            const double quantity = query.value(5).toDouble();
            const double dish = query.value(6).toDouble();
            const qint64 base = query.value(4).toLongLong();
            const bool replaces = query.value(7).toString() == QLatin1String("change");
            const qint64 step = query.value(8).toBool() && quantity < 0
                ? 0
                : (replaces ? qint64(std::trunc(double(base) * dish)) : base);
            const qint64 price = qint64(std::trunc(double(step) * quantity));
            const qint64 total = query.value(1).toLongLong();
            const qint64 discount = query.value(2).toLongLong();
            const qint64 share = query.value(3).toLongLong();
            if (total + discount + share != price)
                return QStringLiteral("modifier %1 (%2 × %3 on a dish of %4): total %5 + discount %6 "
                                      "+ share %7, not its price %8")
                    .arg(query.value(0).toString()).arg(step).arg(quantity).arg(dish).arg(total)
                    .arg(discount).arg(share).arg(price);
        }
        return {};
    }

    // Every row of the tables the money flows write, by uuid: its columns
    // but updated_at, which a rewrite of the same content may move.
    QMap<QString, QString> contentRows() const
    {
        QMap<QString, QString> rows;
        for (const char *table : {"order", "receipt", "receipt_item", "receipt_item_recipe_change"}) {
            QSqlQuery query(db.db());
            query.exec(QStringLiteral("SELECT * FROM `%1`").arg(QLatin1String(table)));
            while (query.next()) {
                const QSqlRecord record = query.record();
                QStringList fields{QLatin1String(table)};
                for (int i = 0; i < record.count(); ++i) {
                    if (record.fieldName(i) != QLatin1String("updated_at"))
                        fields << record.fieldName(i) + '=' + query.value(i).toString();
                }
                rows.insert(query.value(QStringLiteral("uuid")).toString(), fields.join('|'));
            }
        }
        return rows;
    }

    qint64 lastJournalId() const
    {
        return scalar(QStringLiteral("SELECT COALESCE(MAX(id), 0) FROM sync")).toLongLong();
    }

    // One journal row, written after `since`, for each row of contentRows()
    // that changed since `before`, none for a row that did not; `skipTable`
    // (a table a flow rewrites each run) is not counted. Empty when it
    // holds, else the first row that breaks it.
    QString unevenJournal(const QMap<QString, QString> &before, qint64 since,
                          const QString &skipTable = QString()) const
    {
        QMap<QString, int> written;
        QSqlQuery query(db.db());
        query.prepare(QStringLiteral("SELECT entity_uuid FROM sync WHERE id > ?"));
        query.addBindValue(since);
        query.exec();
        while (query.next())
            ++written[query.value(0).toString()];
        const QMap<QString, QString> after = contentRows();
        for (auto it = after.cbegin(); it != after.cend(); ++it) {
            if (!skipTable.isEmpty() && it.value().startsWith(skipTable + '|'))
                continue;
            const bool changed = before.value(it.key()) != it.value();
            const int rows = written.value(it.key());
            if (rows != (changed ? 1 : 0))
                return QStringLiteral("%1 %2 journalled %3 time(s)")
                    .arg(changed ? QStringLiteral("changed") : QStringLiteral("unchanged"),
                         it.value().section('|', 0, 0) + ' ' + it.key())
                    .arg(rows);
        }
        return {};
    }

    // A table's rows as "uuid|col1|col2..." texts, ordered by uuid.
    QStringList rows(const QString &table, const QString &columns,
                     const QString &where = QStringLiteral("1")) const
    {
        QStringList result;
        QSqlQuery query(db.db());
        query.exec(QStringLiteral("SELECT uuid, %1 FROM `%2` WHERE %3 ORDER BY uuid")
                       .arg(columns, table, where));
        while (query.next()) {
            QStringList fields;
            for (int i = 0; i < query.record().count(); ++i)
                fields << query.value(i).toString();
            result << fields.join(QLatin1Char('|'));
        }
        return result;
    }
};
