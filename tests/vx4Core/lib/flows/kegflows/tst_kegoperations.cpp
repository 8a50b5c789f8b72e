#include "kegpoint.h"
#include "testrunner.h"

#include <QtTest>

// Attaching, detaching, spilling and deleting a stored keg.
class TestKegOperations : public QObject
{
    Q_OBJECT

private slots:
    // Refusals in the order they are tested; none writes a thing.
    void refusals_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonObject>("args");
        QTest::addColumn<QString>("message");
        QTest::newRow("attach: no shelf life before an unknown tap and keg")
            << "attach_keg_flow" << QJsonObject{{"keg_uuid", "nope"}, {"tap_id", "99"}}
            << "Некоректный срок годности после открытия";
        QTest::newRow("attach: tap id sent as a number")
            << "attach_keg_flow" << QJsonObject{{"keg_uuid", "free"}, {"tap_id", 3}, {"rotted_days", 1}}
            << "Неудалось найти кран";
        QTest::newRow("attach: unknown keg")
            << "attach_keg_flow" << QJsonObject{{"keg_uuid", "nope"}, {"tap_id", "3"}, {"rotted_days", 1}}
            << "Не удалось найти кегу";
        QTest::newRow("attach: keg on a tap names the requested tap")
            << "attach_keg_flow" << QJsonObject{{"keg_uuid", "on-4"}, {"tap_id", "3"}, {"rotted_days", 1}}
            << "Кег уже присоединина к крану Кран 3";
        QTest::newRow("attach: tap holds another live keg")
            << "attach_keg_flow" << QJsonObject{{"keg_uuid", "free"}, {"tap_id", "4"}, {"rotted_days", 1}}
            << "К крану уже подключена кега";
        QTest::newRow("detach: unknown keg") << "detach_keg_flow" << QJsonObject{{"keg_uuid", "nope"}}
                                             << "Не удалось найти кегу";
        QTest::newRow("delete: unknown keg") << "delete_keg_flow" << QJsonObject{{"keg_uuid", "nope"}}
                                             << "Не удалось найти кегу";
        QTest::newRow("spill: unknown keg")
            << "spill_keg_flow" << QJsonObject{{"keg_uuid", "nope"}, {"quantity", 1}}
            << "Не удалось найти кегу";
        QTest::newRow("spill: one unit more than is left")
            << "spill_keg_flow" << QJsonObject{{"keg_uuid", "free"}, {"quantity", 26}}
            << "Нельзя списать больше, чем осталось";
        QTest::newRow("spill: a negative quantity")
            << "spill_keg_flow" << QJsonObject{{"keg_uuid", "free"}, {"quantity", -2}}
            << "Количество не может быть отрицательным";
    }
    void refusals()
    {
        QFETCH(QString, key);
        QFETCH(QJsonObject, args);
        QFETCH(QString, message);
        KegPoint point;
        point.seedKeg("free");
        point.seedKeg("on-4", "4");
        QSignalSpy tables(&point.env, &AppEnv::tablesChanged);
        QCOMPARE(point.run(key, args), QStringList({message, QString()}));
        QCOMPARE(point.rows("SELECT * FROM keg WHERE updated_at != 100").size(), 0);
        QCOMPARE(point.count("keg_action"), 0);
        QVERIFY(point.journal().isEmpty());
        QTest::qWait(20);
        QCOMPARE(tables.count(), 0);
    }

    void attachOpensANeverOpenedKeg()
    {
        LocalZone zone("Europe/Moscow");
        KegPoint point;
        point.seedKeg("fresh", QString(), 0, 0);
        point.db.exec(QStringLiteral("UPDATE keg SET expired_at = %1")
                          .arg(localMoment("2030-01-02 00:00:01")));
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        QCOMPARE(point.run("attach_keg_flow", {{"keg_uuid", "fresh"}, {"tap_id", "3"}, {"rotted_days", 3}}),
                 QStringList());
        const QVariantMap keg = point.keg("fresh");
        const qint64 opened = keg["opened_at"].toLongLong();
        QVERIFY(opened >= before);
        QCOMPARE(keg["updated_at"].toLongLong(), opened);
        QCOMPARE(keg["rotted_at"].toLongLong(), opened + 259200);
        QCOMPARE(keg["expired_at"].toLongLong(), localMoment("2030-01-02 23:59:59"));
        QCOMPARE(keg["tap_id"].toString(), QStringLiteral("3"));
        const QList<QVariantMap> actions = point.actions();
        QCOMPARE(actions.size(), 1);
        QCOMPARE(actions[0]["type"].toString(), QStringLiteral("attach"));
        QCOMPARE(actions[0]["tap_id"].toString(), QStringLiteral("3"));
        QCOMPARE(point.journal(), QStringList({"keg fresh", "keg_action " + actions[0]["uuid"].toString()}));
    }

    // Opened before (and detached since): its dates stay.
    void attachKeepsTheDatesOfAnOpenedKeg()
    {
        KegPoint point;
        point.seedKeg("used");
        QCOMPARE(point.run("attach_keg_flow", {{"keg_uuid", "used"}, {"tap_id", "3"}, {"rotted_days", 9}}),
                 QStringList());
        const QVariantMap keg = point.keg("used");
        QCOMPARE(keg["opened_at"].toLongLong(), 1000);
        QCOMPARE(keg["expired_at"].toLongLong(), 5000);
        QCOMPARE(keg["rotted_at"].toLongLong(), 6000);
        QVERIFY(!point.lastBody("keg").contains("opened_at"));
    }

    void detach_data()
    {
        QTest::addColumn<QString>("tap");
        QTest::newRow("from its tap") << "4";
        QTest::newRow("a keg on no tap") << "";
    }
    void detach()
    {
        QFETCH(QString, tap);
        KegPoint point;
        point.seedKeg("k", tap);
        QSignalSpy tables(&point.env, &AppEnv::tablesChanged);
        QCOMPARE(point.run("detach_keg_flow", {{"keg_uuid", "k"}}), QStringList());
        QVERIFY(point.keg("k")["tap_id"].isNull());
        const QList<QVariantMap> actions = point.actions();
        QCOMPARE(actions.size(), 1);
        QCOMPARE(actions[0]["type"].toString(), QStringLiteral("detach"));
        QCOMPARE(actions[0]["tap_id"].toString(), tap);
        QCOMPARE(point.journal().first(), QStringLiteral("keg k"));
        QTRY_COMPARE(tables.count(), 1);
        QCOMPARE(tables.at(0).at(0).value<TableSet>(), TableSet({"keg", "keg_action"}));
    }

    void spill_data()
    {
        QTest::addColumn<double>("quantity");
        QTest::addColumn<double>("used");
        QTest::newRow("to exactly empty") << 25.0 << 30.0;
        QTest::newRow("nothing") << 0.0 << 5.0;
        QTest::newRow("a fraction") << 0.5 << 5.5;
    }
    void spill()
    {
        QFETCH(double, quantity);
        QFETCH(double, used);
        KegPoint point;
        point.seedKeg("k", "3");
        QCOMPARE(point.run("spill_keg_flow", {{"keg_uuid", "k"}, {"quantity", quantity}}), QStringList());
        QCOMPARE(point.keg("k")["used_quantity"].toDouble(), used);
        const QList<QVariantMap> actions = point.actions();
        QCOMPARE(actions.size(), 1);
        QCOMPARE(actions[0]["type"].toString(), QStringLiteral("spill"));
        QCOMPARE(actions[0]["quantity"].toDouble(), quantity);
        QVERIFY(actions[0]["tap_id"].isNull()); // a spill names no tap
    }

    void deleteKeg_data()
    {
        QTest::addColumn<QString>("tap");
        QTest::newRow("a keg on a tap is detached first") << "3";
        QTest::newRow("a keg on no tap") << "";
    }
    void deleteKeg()
    {
        QFETCH(QString, tap);
        KegPoint point;
        point.seedKeg("k", tap, 40); // already deleted: the mark moves on
        QSignalSpy tables(&point.env, &AppEnv::tablesChanged);
        QCOMPARE(point.run("delete_keg_flow", {{"keg_uuid", "k"}}), QStringList());
        const QVariantMap keg = point.keg("k");
        QVERIFY(keg["deleted_at"].toLongLong() > 40);
        QCOMPARE(keg["updated_at"], keg["deleted_at"]);
        QVERIFY(keg["tap_id"].isNull());
        const QList<QVariantMap> actions = point.actions();
        if (tap.isEmpty()) {
            QVERIFY(actions.isEmpty());
            QCOMPARE(point.journal(), QStringList({"keg k"}));
        } else {
            QCOMPARE(actions.size(), 1);
            QCOMPARE(actions[0]["type"].toString(), QStringLiteral("detach"));
            QCOMPARE(actions[0]["tap_id"].toString(), tap);
            QCOMPARE(point.journal(),
                     QStringList({"keg_action " + actions[0]["uuid"].toString(), "keg k"}));
        }
        QTRY_COMPARE(tables.count(), 1);
        QCOMPARE(tables.at(0).at(0).value<TableSet>(), TableSet({"keg", "keg_action"}));
    }
};

VX4_REGISTER_TEST(TestKegOperations)
#include "tst_kegoperations.moc"
