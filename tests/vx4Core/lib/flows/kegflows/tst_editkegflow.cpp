#include "kegpoint.h"
#include "testrunner.h"

#include <QtTest>

namespace {
const QString kEditKeg = QStringLiteral("edit_keg_flow");
}

// Overwriting a stored keg.
class TestEditKegFlow : public QObject
{
    Q_OBJECT

private slots:
    void refusals_data()
    {
        QTest::addColumn<QJsonObject>("args");
        QTest::addColumn<QString>("message");
        QTest::newRow("no volume before an unknown keg")
            << QJsonObject{{"keg_uuid", "nope"}, {"quantity", 0}} << "Объем кеги должен быть больше нуля";
        QTest::newRow("unknown keg") << QJsonObject{{"keg_uuid", "nope"}, {"quantity", 10}}
                                     << "Не удалось найти кегу";
        QTest::newRow("empty keg uuid") << QJsonObject{{"quantity", 10}} << "Не удалось найти кегу";
        QTest::newRow("onto a tap with another live keg")
            << QJsonObject{{"keg_uuid", "k-1"}, {"quantity", 10}, {"tap_id", "4"}}
            << "К крану уже подключена кега";
    }
    void refusals()
    {
        QFETCH(QJsonObject, args);
        QFETCH(QString, message);
        KegPoint point;
        point.seedKeg("k-1", "3");
        point.seedKeg("k-on-4", "4");
        QCOMPARE(point.run(kEditKeg, args), QStringList({message, QString()}));
        QCOMPARE(point.keg("k-1")["updated_at"].toLongLong(), 100);
        QVERIFY(point.journal().isEmpty());
    }

    void overwritesTheKeg_data()
    {
        QTest::addColumn<bool>("withMarkcode");
        QTest::newRow("marking data kept without markcode") << false;
        QTest::newRow("marking data replaced with markcode") << true;
    }
    void overwritesTheKeg()
    {
        QFETCH(bool, withMarkcode);
        KegPoint point;
        point.seedKeg("k-1", "3", 50); // deleted kegs are edited and stay deleted
        QSignalSpy tables(&point.env, &AppEnv::tablesChanged);
        QJsonObject args{{"keg_uuid", "k-1"}, {"menu_id", 11}, {"quantity", 40},
                         {"tap_id", "3"},      {"opened_at", 2000}, {"rotted_days", 1}};
        if (withMarkcode)
            args.insert("markcode", "MC-2");
        QCOMPARE(point.run(kEditKeg, args), QStringList());

        const QVariantMap keg = point.keg("k-1");
        QCOMPARE(keg["menu_id"].toInt(), 11);
        QCOMPARE(keg["nomenclature_id"].toInt(), 101); // no keg check on edit
        QCOMPARE(keg["quantity"].toDouble(), 40.0);
        QCOMPARE(keg["used_quantity"].toDouble(), 5.0);
        QCOMPARE(keg["tap_id"].toString(), QStringLiteral("3")); // its own tap is free to it
        QCOMPARE(keg["opened_at"].toLongLong(), 2000);
        QCOMPARE(keg["rotted_at"].toLongLong(), 2000 + 86400);
        QVERIFY(keg["expired_at"].isNull()); // not sent: cleared
        QVERIFY(keg["produced_at"].isNull());
        QCOMPARE(keg["created_by"].toInt(), 7);
        QCOMPARE(keg["created_at"].toLongLong(), 100);
        QCOMPARE(keg["deleted_at"].toLongLong(), 50);
        QCOMPARE(keg["markcode"].toString(), withMarkcode ? "MC-2" : "MC-1");
        QCOMPARE(keg["rr_status"].isNull(), withMarkcode);

        QCOMPARE(point.journal(), QStringList({"keg k-1"}));
        const QJsonObject body = point.lastBody("keg");
        QCOMPARE(body.value("menu_id").toInt(), 11);
        QVERIFY(!body.contains("used_quantity"));
        QCOMPARE(body.contains("markcode"), withMarkcode);
        QCOMPARE(point.count("keg_action"), 0);
        QTRY_COMPARE(tables.count(), 1);
        QCOMPARE(tables.at(0).at(0).value<TableSet>(), TableSet({"keg"}));
    }
};

VX4_REGISTER_TEST(TestEditKegFlow)
#include "tst_editkegflow.moc"
