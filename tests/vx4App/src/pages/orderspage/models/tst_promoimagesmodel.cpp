#include "logcapture.h"
#include "pages/orderspage/models/promoimagesmodel.h"
#include "patience.h"
#include "pointdbfixture.h"
#include "testrunner.h"

#include <QSqlQuery>
#include <QtTest>

namespace {
// Every day's only window is the single moment 00:00: never admitted while
// the test runs (short of running exactly at midnight).
const QString kNeverSchedule = QStringLiteral(
    R"({"monday":[["00:00","00:00"]],"tuesday":[["00:00","00:00"]],"wednesday":[["00:00","00:00"]],)"
    R"("thursday":[["00:00","00:00"]],"friday":[["00:00","00:00"]],"saturday":[["00:00","00:00"]],)"
    R"("sunday":[["00:00","00:00"]]})");

bool addImage(PointDbFixture &db, const QString &uuid, const QString &image, int timeout,
              bool queue = true, const QString &schedule = QStringLiteral("{}"), bool deleted = false)
{
    QSqlQuery query(db.db());
    query.prepare(QStringLiteral("INSERT INTO promo_image (uuid, image, is_queue, schedule, timeout, "
                                 "deleted_at) VALUES (?, ?, ?, ?, ?, ?)"));
    query.addBindValue(uuid);
    query.addBindValue(image);
    query.addBindValue(queue ? 1 : 0);
    query.addBindValue(schedule);
    query.addBindValue(timeout);
    query.addBindValue(deleted ? QVariant(QStringLiteral("2026-01-01")) : QVariant());
    return query.exec();
}

QStringList shown(const PromoImagesModel &model)
{
    QStringList items;
    for (const QVariant &item : model.promoImagesToShow()) {
        const QVariantMap map = item.toMap();
        items << QStringLiteral("%1@%2").arg(map.value(QStringLiteral("url")).toString(),
                                             map.value(QStringLiteral("timeout")).toString());
    }
    return items;
}
}

class TestPromoImagesModel : public QObject
{
    Q_OBJECT
private slots:
    void showsQueueImagesDueNow()
    {
        PointDbFixture db(PointDbFixture::Migrated);
        QVERIFY(db.isReady());
        QVERIFY(addImage(db, "a", "https://cdn.example/a.png", 5));
        QVERIFY(addImage(db, "b", "file:///etc/passwd", 7)); // no local files: no picture
        QVERIFY(addImage(db, "c", "https://cdn.example/c.png", 5, false)); // not for the queue
        QVERIFY(addImage(db, "d", "https://cdn.example/d.png", 5, true, kNeverSchedule));
        QVERIFY(addImage(db, "e", "https://cdn.example/e.png", 5, true, "{}", true)); // deleted

        PromoImagesModel model;
        QSignalSpy changed(&model, &PromoImagesModel::changed);
        QVERIFY(changed.wait(kEventPatienceMs));
        QCOMPARE(shown(model), QStringList({"https://cdn.example/a.png@5", "@7"}));

        // Inactive: the list stays; activation reloads at once, every time.
        model.setActive(false);
        QVERIFY(db.exec(QStringLiteral("DELETE FROM promo_image WHERE uuid = 'a'")));
        QVERIFY(!changed.wait(100));
        QCOMPARE(shown(model).size(), 2);
        model.setActive(true);
        QVERIFY(changed.wait(kEventPatienceMs));
        QCOMPARE(shown(model), QStringList({"@7"}));
        model.setActive(true);
        QVERIFY(changed.wait(kEventPatienceMs)); // emitted even when the list is the same
    }

    void failedLoadKeepsTheList()
    {
        PointDbFixture db(PointDbFixture::Migrated);
        QVERIFY(addImage(db, "a", "https://cdn.example/a.png", 5));
        PromoImagesModel model;
        QSignalSpy changed(&model, &PromoImagesModel::changed);
        QVERIFY(changed.wait(kEventPatienceMs));

        LogCapture log;
        QVERIFY(db.exec(QStringLiteral("ALTER TABLE promo_image RENAME TO promo_image_away")));
        model.setActive(true);
        QTRY_COMPARE(log.messages(QStringLiteral("[VMODEL][PROMO_IMAGE] op=load status=error msg=\"")).size(), 1);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(shown(model), QStringList({"https://cdn.example/a.png@5"}));
    }
};

VX4_REGISTER_TEST(TestPromoImagesModel)
#include "tst_promoimagesmodel.moc"
