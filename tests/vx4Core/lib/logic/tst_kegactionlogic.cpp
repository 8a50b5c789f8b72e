#include "logic/kegactionlogic.h"
#include "testrunner.h"
#include "viewlogicdb.h"

#include <QtTest>

// Rows of the keg journal as the entity updater reads them before a merge.
class TestKegActionLogic : public QObject
{
    Q_OBJECT

private slots:
    void journalRowByUuidFindsDeletedOnes()
    {
        ViewLogicDb db;
        QVERIFY(db.insert("keg_action", {{"uuid", "a1"}, {"id", 3}, {"keg_uuid", "k1"}, {"quantity", 5}, {"updated_at", 70}, {"deleted_at", 80}}));

        const KegAction action = KegActionLogic(QStringLiteral("a1")).kegAction().result();
        QCOMPARE(action.uuid, QStringLiteral("a1"));
        QCOMPARE(action.keg_uuid, QStringLiteral("k1"));
        QCOMPARE(action.updated_at, qint64(70));
        QCOMPARE(action.deleted_at, qint64(80));

        const KegAction missing = KegActionLogic(QStringLiteral("a2")).kegAction().result();
        QVERIFY(missing.uuid.isEmpty());
        QCOMPARE(missing.id, 0);
    }
};

VX4_REGISTER_TEST(TestKegActionLogic)
#include "tst_kegactionlogic.moc"
