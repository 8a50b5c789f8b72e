#include "logcapture.h"
#include "modeltesting.h"
#include "pointdbfixture.h"
#include "testrunner.h"

#include "models/promoimagemodel.h"
#include "shared/exceptions.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

class TestPromoImageModel : public QObject
{
    Q_OBJECT
private slots:
    void handsOnTheOrderScreenImages()
    {
        PointDbFixture db(PointDbFixture::Migrated);
        QVERIFY(db.isReady());
        QVERIFY(db.exec("INSERT INTO promo_image (uuid, name, is_active, image, is_order_screen, start_at, schedule, "
                        "timeout, deleted_at) VALUES "
                        "('a', 'Ok', 1, 'http://x/a.png', 1, '2026-01-01T10:00:00', '{\"monday\": []}', 7, NULL), "
                        "('', 'No uuid', 1, 'http://x/b.png', 1, NULL, NULL, 5, NULL), "
                        "('c', 'Bad schedule', 0, 'http://x/c.png', 1, '', '[1, 2]', 5, '2026-01-02T00:00:00'), "
                        "('d', 'Queue only', 1, 'http://x/d.png', 0, NULL, NULL, 5, NULL)"));
        PromoImageModel model;
        QSignalSpy updated(&model, &PromoImageModel::updated);
        QVERIFY(settle(model.update()));
        QCOMPARE(updated.count(), 1);

        const QJsonArray images = updated.first().first().toJsonObject().value("promo_images").toArray();
        QCOMPARE(images.size(), 2);
        const QJsonObject a = images.at(0).toObject();
        QCOMPARE(a.value("uuid").toString(), QStringLiteral("a"));
        QCOMPARE(a.value("start_at").toString(), QStringLiteral("2026-01-01T10:00:00"));
        QCOMPARE(a.value("timeout").toInt(), 7);
        QVERIFY(a.value("schedule").isObject());
        const QJsonObject c = images.at(1).toObject();
        QCOMPARE(c.value("schedule").toObject(), QJsonObject());
        QCOMPARE(c.value("start_at").toString(), QString());
        QCOMPARE(c.value("is_active").toBool(), false);
        QCOMPARE(c.value("deleted_at").toString(), QStringLiteral("2026-01-02T00:00:00"));
    }

    void aFailedQueryFailsTheFutureQuietly()
    {
        PointDbFixture db(PointDbFixture::Migrated);
        QVERIFY(db.isReady());
        QVERIFY(db.exec("DROP TABLE promo_image"));
        PromoImageModel model;
        QSignalSpy updated(&model, &PromoImageModel::updated);
        LogCapture log;
        QFuture<void> load = model.update();
        QVERIFY(settle(load));
        bool failed = false;
        try {
            load.waitForFinished();
        } catch (const AppException &) {
            failed = true;
        }
        QVERIFY(failed);
        QCOMPARE(updated.count(), 0);
        QCOMPARE(log.messages("[MODEL]"), QStringList());
    }
};

VX4_REGISTER_TEST(TestPromoImageModel)
#include "tst_promoimagemodel.moc"
