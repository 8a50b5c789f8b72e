#include "envtestdb.h"
#include "repos/envrepo.h"
#include "shared/exceptions.h"
#include "testrunner.h"

#include <QJsonObject>
#include <QSqlQuery>
#include <QTest>

class TestENVRepo : public QObject
{
    Q_OBJECT
private slots:
    void missingKeysReadAsNothing()
    {
        EnvTestDb db;
        QCOMPARE(ENVRepo::selectENV("domain"), QString());
        QVERIFY(!ENVRepo::asyncSelectENV("domain").result().isValid());
    }

    void writesReplaceTheStoredValue()
    {
        EnvTestDb db;
        ENVRepo::insertENV("last_update", qlonglong(1700000000));
        ENVRepo::insertENV("last_update", qlonglong(1700000100));
        QCOMPARE(ENVRepo::selectENV("last_update"), QStringLiteral("1700000100"));
        QSqlQuery count(QStringLiteral("SELECT COUNT(*) FROM config"));
        QVERIFY(count.next());
        QCOMPARE(count.value(0).toInt(), 1);
    }

    // Keys and values are bound, so any text is stored as it is and cannot
    // change the statement.
    void valuesAreStoredVerbatim()
    {
        EnvTestDb db;
        const QString hostile = QStringLiteral("x'); DROP TABLE config; --");
        ENVRepo::asyncInsertENV(hostile, hostile).waitForFinished();
        QCOMPARE(ENVRepo::selectENV(hostile), hostile);

        ENVRepo::asyncInsertENV("waiter-config", QJsonObject{{"port", 3000}, {"host_ip", "a b"}})
            .waitForFinished();
        QCOMPARE(ENVRepo::asyncSelectENV("waiter-config").result().toString(),
                 QStringLiteral(R"({"host_ip":"a b","port":3000})"));

        ENVRepo::asyncInsertENV("map", QVariantMap{{"a", 1}}).waitForFinished();
        QCOMPARE(ENVRepo::selectENV("map"), QStringLiteral(R"({"a":1})"));
    }

    void failuresReachTheCaller()
    {
        EnvTestDb db;
        QVERIFY_THROWS_EXCEPTION(DBException, ENVRepo::insertENV("domain", QVariant()));
        QVERIFY(db.exec("DROP TABLE config"));
        QVERIFY_THROWS_EXCEPTION(DBException, ENVRepo::insertENV("domain", "x"));
        QVERIFY_THROWS_EXCEPTION(DBException, ENVRepo::selectENV("domain"));
        QVERIFY_THROWS_EXCEPTION(DBException, ENVRepo::asyncInsertENV("domain", "x").waitForFinished());
    }
};

VX4_REGISTER_TEST(TestENVRepo)
#include "tst_envrepo.moc"
