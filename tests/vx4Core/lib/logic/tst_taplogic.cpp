#include "logic/keglogic.h"
#include "logic/taplogic.h"
#include "orderlogicdb.h"
#include "testrunner.h"

#include <QtTest>

// A tap and the live keg on it; a keg by uuid.
class TestTapLogic : public QObject
{
    Q_OBJECT

private slots:
    void tapAndItsLiveKeg_data()
    {
        QTest::addColumn<QString>("tap");
        QTest::addColumn<bool>("tapFound");
        QTest::addColumn<QString>("keg");
        QTest::newRow("tap with a live keg") << "1" << true << "live";
        QTest::newRow("tap whose only keg is deleted") << "2" << true << "";
        QTest::newRow("tap without keg") << "3" << true << "";
        QTest::newRow("deleted tap is still found") << "4" << true << "";
        QTest::newRow("unknown tap") << "9" << false << "";
    }

    void tapAndItsLiveKeg()
    {
        QFETCH(QString, tap);
        QFETCH(bool, tapFound);
        QFETCH(QString, keg);
        OrderLogicDb db;
        for (int id : {1, 2, 3, 4}) {
            QVERIFY(db.insert(QStringLiteral("tap"), {{QStringLiteral("id"), id},
                                                      {QStringLiteral("name"), QStringLiteral("Tap %1").arg(id)},
                                                      {QStringLiteral("deleted_at"), id == 4 ? QVariant(5) : QVariant()}}));
        }
        auto addKeg = [&db](const char *uuid, int tapId, QVariant deleted) {
            return db.insert(QStringLiteral("keg"), {{QStringLiteral("uuid"), QString::fromLatin1(uuid)},
                                                     {QStringLiteral("id"), 1},
                                                     {QStringLiteral("tap_id"), tapId},
                                                     {QStringLiteral("deleted_at"), deleted}});
        };
        QVERIFY(addKeg("live", 1, QVariant()));
        QVERIFY(addKeg("old", 1, 3));
        QVERIFY(addKeg("gone", 2, 3));

        const Tap found = awaited(TapLogic(tap).tap());
        QCOMPARE(found.isValid(), tapFound);
        const Keg onTap = awaited(TapLogic(tap).keg());
        QCOMPARE(onTap.uuid, keg);
        if (keg.isEmpty())
            QCOMPARE(onTap.id, 0);
    }

    void kegByUuidIncludesDeleted()
    {
        OrderLogicDb db;
        QVERIFY(db.insert(QStringLiteral("keg"), {{QStringLiteral("uuid"), QStringLiteral("k'1")},
                                                  {QStringLiteral("deleted_at"), 3}}));
        const Keg keg = awaited(KegLogic(QStringLiteral("k'1")).keg());
        QCOMPARE(keg.uuid, QStringLiteral("k'1"));
        QCOMPARE(keg.deleted_at, qlonglong(3));
        QVERIFY(awaited(KegLogic(QStringLiteral("k2")).keg()).uuid.isEmpty());
    }
};

VX4_REGISTER_TEST(TestTapLogic)
#include "tst_taplogic.moc"
