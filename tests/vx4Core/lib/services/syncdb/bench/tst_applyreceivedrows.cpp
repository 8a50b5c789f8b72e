#include "appcore/appenv.h"
#include "entities/receiptitem.h"
#include "logic/logicservice.h"
#include "pointdbfixture.h"
#include "services/syncdb/shared/entitiesupdater.h"
#include "testrunner.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QSqlQuery>
#include <QtTest>

namespace {
constexpr int Rows = 10000;

QJsonObject item(int i, qint64 updatedAt)
{
    return {{"uuid", QStringLiteral("item-%1").arg(i)},
            {"receipt_uuid", QStringLiteral("receipt-%1").arg(i / 10)},
            {"comment", QStringLiteral("Item %1").arg(i)},
            {"price", 1000 + i},
            {"quantity", 1.0},
            {"total", 1000 + i},
            {"created_at", 1700000000},
            {"updated_at", updatedAt}};
}

double perSecond(int rows, qint64 ms)
{
    return ms > 0 ? rows * 1000.0 / double(ms) : double(rows) * 1000.0;
}
}

// Received receipt items applied through the updater, next to a plain
// prepared-insert loop on the same database.
class BenchApplyReceivedRows : public QObject
{
    Q_OBJECT
private slots:
    void receiptItems()
    {
        PointDbFixture db(PointDbFixture::Migrated);
        QVERIFY(db.isReady());
        AppEnv env;
        LogicService logic(&env);
        EntitiesUpdater updater(&env, &logic);

        QJsonArray fresh;
        QJsonArray newer;
        for (int i = 0; i < Rows; ++i) {
            fresh.append(item(i, 1));
            newer.append(QJsonObject{{"uuid", QStringLiteral("item-%1").arg(i)},
                                     {"price", 2000 + i},
                                     {"updated_at", 2}});
        }

        const auto timeBatch = [&](const QJsonArray &rows) {
            QElapsedTimer timer;
            timer.start();
            const QFuture<void> job = updater.update({{"receipt_item", rows}});
            QTest::qWaitFor([&] { return job.isFinished(); }, 600000);
            return timer.elapsed();
        };
        const qint64 insertMs = timeBatch(fresh);
        QCOMPARE(db.scalar("SELECT COUNT(*) FROM receipt_item").toInt(), Rows);
        const qint64 mergeMs = timeBatch(newer);
        QCOMPARE(db.scalar("SELECT COUNT(*) FROM receipt_item WHERE price >= 2000").toInt(), Rows);

        // The floor: the same rows bound into one prepared insert in one transaction.
        QVERIFY(db.exec("DELETE FROM receipt_item"));
        QElapsedTimer timer;
        timer.start();
        QVERIFY(db.exec("BEGIN IMMEDIATE"));
        QSqlQuery insert(db.db());
        QVERIFY(insert.prepare("INSERT INTO receipt_item (uuid, receipt_uuid, comment, price, "
                               "quantity, total, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
        for (int i = 0; i < Rows; ++i) {
            const QJsonObject row = fresh.at(i).toObject();
            int column = 0;
            for (const char *key : {"uuid", "receipt_uuid", "comment", "price", "quantity", "total",
                                    "created_at", "updated_at"})
                insert.bindValue(column++, row.value(QLatin1String(key)).toVariant());
            QVERIFY(insert.exec());
        }
        QVERIFY(db.exec("COMMIT"));
        const qint64 plainMs = timer.elapsed();

        qInfo().noquote() << QStringLiteral(
                                 "receipt_item x%1: updater new rows %2 rows/s (%3 ms), updater "
                                 "newer partial rows %4 rows/s (%5 ms), plain prepared insert %6 "
                                 "rows/s (%7 ms)")
                                 .arg(Rows)
                                 .arg(perSecond(Rows, insertMs), 0, 'f', 0)
                                 .arg(insertMs)
                                 .arg(perSecond(Rows, mergeMs), 0, 'f', 0)
                                 .arg(mergeMs)
                                 .arg(perSecond(Rows, plainMs), 0, 'f', 0)
                                 .arg(plainMs);
    }
};

VX4_REGISTER_TEST(BenchApplyReceivedRows)

#include "tst_applyreceivedrows.moc"
