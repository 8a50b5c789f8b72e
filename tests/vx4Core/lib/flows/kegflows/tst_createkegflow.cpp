#include "kegpoint.h"
#include "logcapture.h"
#include "testrunner.h"

#include <QtTest>

namespace {
const QString kCreateKeg = QStringLiteral("create_keg_flow");
}

// A new keg, onto a free tap or not.
class TestCreateKegFlow : public QObject
{
    Q_OBJECT

private slots:
    // The refusals in the order they are tested; none writes a thing.
    void refusals_data()
    {
        QTest::addColumn<QJsonObject>("args");
        QTest::addColumn<QString>("message");
        const QJsonObject good{{"menu_id", 10}, {"quantity", 30}};
        auto with = [good](const QJsonObject &more) {
            QJsonObject args = good;
            for (auto it = more.begin(); it != more.end(); ++it)
                args.insert(it.key(), it.value());
            return args;
        };
        QTest::newRow("no volume before an unknown tap")
            << with({{"quantity", 0}, {"tap_id", "99"}}) << "Объем кеги должен быть больше нуля";
        QTest::newRow("unknown tap") << with({{"tap_id", "99"}}) << "Кран не найден";
        QTest::newRow("tap with a live keg") << with({{"tap_id", "4"}})
                                             << "К крану уже подключена кега";
        QTest::newRow("menu without nomenclature") << with({{"menu_id", 77}})
                                                   << "Номенклатура не найден";
        QTest::newRow("nomenclature is no keg") << with({{"menu_id", 11}})
                                                << "Номенклатура не является кегой";
    }
    void refusals()
    {
        QFETCH(QJsonObject, args);
        QFETCH(QString, message);
        KegPoint point;
        point.seedKeg("k-on-4", "4");
        LogCapture capture;
        QCOMPARE(point.run(kCreateKeg, args), QStringList({message, QString()}));
        QCOMPARE(point.count("keg"), 1);
        QCOMPARE(point.count("keg_action"), 0);
        QVERIFY(point.journal().isEmpty());
        const QList<LogCapture::Line> lines = capture.lines();
        const auto failure = std::find_if(lines.begin(), lines.end(), [](const LogCapture::Line &l) {
            return l.message.startsWith("[FLOW][CREATEKEG] status=error msg=");
        });
        QVERIFY(failure != lines.end());
        QCOMPARE(failure->message, "[FLOW][CREATEKEG] status=error msg=\"" + message + "\" desc=\"\"");
        QCOMPARE(failure->function, QByteArray("CreateKegFlow::run::<lambda_1>::operator ()"));
        QCOMPARE(failure->level, 2);
    }

    void onATapTheKegIsOpenedAndAttached()
    {
        LocalZone zone("Europe/Moscow");
        KegPoint point;
        point.seedKeg("k-gone", "3", 50); // a deleted keg leaves its tap free
        QSignalSpy tables(&point.env, &AppEnv::tablesChanged);
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        const QJsonObject args{{"menu_id", 12},           {"quantity", 50.5},
                               {"tap_id", "3"},           {"produced_at", 111},
                               {"expired_at", localMoment("2030-05-01 00:00:01")},
                               {"rotted_days", 2},        {"markcode", "01046"},
                               {"rr_status", "pending"},  {"rr_description", "wait"}};
        QCOMPARE(point.run(kCreateKeg, args), QStringList());

        const QList<QVariantMap> kegs = point.rows("SELECT * FROM keg WHERE deleted_at IS NULL");
        QCOMPARE(kegs.size(), 1);
        const QVariantMap keg = kegs.first();
        const QString uuid = keg["uuid"].toString();
        QVERIFY(!uuid.contains('{'));
        QCOMPARE(keg["menu_id"].toInt(), 12);
        QCOMPARE(keg["nomenclature_id"].toInt(), 102);
        QCOMPARE(keg["quantity"].toDouble(), 50.5);
        QCOMPARE(keg["used_quantity"].toDouble(), 0.0);
        QCOMPARE(keg["tap_id"].toString(), QStringLiteral("3"));
        QCOMPARE(keg["markcode"].toString(), QStringLiteral("01046"));
        QCOMPARE(keg["produced_at"].toLongLong(), 111);
        QCOMPARE(keg["created_by"].toInt(), 7);
        const qint64 opened = keg["opened_at"].toLongLong();
        QVERIFY(opened >= before);
        QCOMPARE(keg["created_at"].toLongLong(), opened);
        QCOMPARE(keg["rotted_at"].toLongLong(), opened + 2 * 86400);
        QCOMPARE(keg["expired_at"].toLongLong(), localMoment("2030-05-01 23:59:59"));

        const QList<QVariantMap> actions = point.actions();
        QCOMPARE(actions.size(), 1);
        QCOMPARE(actions[0]["type"].toString(), QStringLiteral("attach"));
        QCOMPARE(actions[0]["keg_uuid"].toString(), uuid);
        QCOMPARE(actions[0]["tap_id"].toString(), QStringLiteral("3"));
        QCOMPARE(actions[0]["quantity"].toDouble(), 0.0);
        QCOMPARE(actions[0]["created_by"].toInt(), 7);
        QCOMPARE(actions[0]["created_at"].toLongLong(), opened);
        QVERIFY(actions[0]["receipt_item_uuid"].toString().isEmpty());

        const QString actionUuid = actions[0]["uuid"].toString();
        QCOMPARE(point.journal(), QStringList({"keg " + uuid, "keg_action " + actionUuid}));
        QCOMPARE(point.lastBody("keg").value("markcode").toString(), QStringLiteral("01046"));
        QTRY_COMPARE(tables.count(), 1);
        QCOMPARE(tables.at(0).at(0).value<TableSet>(), TableSet({"keg", "keg_action"}));
    }

    // A tap id sent as a number is no tap: the keg is stored unopened.
    void withoutATapNothingIsOpened()
    {
        KegPoint point;
        QSignalSpy tables(&point.env, &AppEnv::tablesChanged);
        const QJsonObject args{{"menu_id", 10}, {"quantity", 20}, {"tap_id", 3}, {"rotted_days", 5}};
        QCOMPARE(point.run(kCreateKeg, args), QStringList());
        const QVariantMap keg = point.row("SELECT * FROM keg");
        QVERIFY(keg["tap_id"].isNull());
        QVERIFY(keg["opened_at"].isNull());
        QVERIFY(keg["rotted_at"].isNull());
        QCOMPARE(point.count("keg_action"), 0);
        QCOMPARE(point.journal().size(), 1);
        QTRY_COMPARE(tables.count(), 1);
        QCOMPARE(tables.at(0).at(0).value<TableSet>(), TableSet({"keg", "keg_action"}));
    }

    // A failed write of the action or of a journal row takes the keg back.
    void aFailedWriteLeavesNothing_data()
    {
        QTest::addColumn<QString>("table");
        QTest::newRow("the action row") << "keg_action";
        QTest::newRow("a journal row") << "sync";
    }
    void aFailedWriteLeavesNothing()
    {
        QFETCH(QString, table);
        KegPoint point;
        point.breakJournal(table);
        QSignalSpy tables(&point.env, &AppEnv::tablesChanged);
        const QStringList result =
            point.run(kCreateKeg, {{"menu_id", 10}, {"quantity", 30}, {"tap_id", "3"}, {"rotted_days", 1}});
        QCOMPARE(result.size(), 2);
        QVERIFY(!result.first().isEmpty());
        QCOMPARE(point.count("keg"), 0);
        QCOMPARE(point.count("keg_action"), 0);
        QCOMPARE(point.count("sync"), 0);
        QTest::qWait(50);
        QCOMPARE(tables.count(), 0);
    }
};

VX4_REGISTER_TEST(TestCreateKegFlow)
#include "tst_createkegflow.moc"
