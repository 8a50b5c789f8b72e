#include "logcapture.h"
#include "services/syncdb/shared/tablesupdater.h"
#include "shared/exceptions.h"
#include "pointdbfixture.h"
#include "testrunner.h"

#include <QJsonDocument>
#include <QSqlQuery>
#include <QtTest>

namespace {
QJsonObject order(const QString &uuid, qint64 updatedAt, const QString &comment)
{
    return {{"uuid", uuid}, {"updated_at", updatedAt}, {"comment", comment}, {"number", "7"}};
}

QJsonArray array(const char *json)
{
    return QJsonDocument::fromJson(json).array();
}
}

class TestTablesUpdater : public QObject
{
    Q_OBJECT
    std::unique_ptr<PointDbFixture> m_db;
    TablesUpdater m_updater;

    QVariant value(const QString &sql) const { return m_db->scalar(sql); }

private slots:
    void init() { m_db = std::make_unique<PointDbFixture>(PointDbFixture::Started); }
    void cleanup() { m_db.reset(); }

    void orderRowsKeepTheNewer_data()
    {
        QTest::addColumn<qint64>("receivedAt");
        QTest::addColumn<QString>("comment");
        QTest::addColumn<QVariant>("number");
        QTest::newRow("later replaces every column") << qint64(200) << "new" << QVariant();
        QTest::newRow("equal replaces") << qint64(100) << "new" << QVariant();
        QTest::newRow("older leaves the stored row") << qint64(99) << "old" << QVariant("7");
    }

    void orderRowsKeepTheNewer()
    {
        QFETCH(qint64, receivedAt);
        QFETCH(QString, comment);
        QFETCH(QVariant, number);
        m_updater.updateTable("order", {order("o1", 100, "old")});
        QJsonObject received = order("o1", receivedAt, "new");
        received.remove("number"); // a missing column becomes NULL on update too
        received.insert("not_a_column", 1);
        m_updater.updateTable("order", {received, order("o2", 1, "fresh")});

        QCOMPARE(value("SELECT COUNT(*) FROM `order`").toInt(), 2);
        QCOMPARE(value("SELECT comment FROM `order` WHERE uuid = 'o1'").toString(), comment);
        QCOMPARE(value("SELECT number FROM `order` WHERE uuid = 'o1'").toString(), number.toString());
        QCOMPARE(value("SELECT number IS NULL FROM `order` WHERE uuid = 'o1'").toBool(),
                 number.isNull());
        QCOMPARE(value("SELECT comment FROM `order` WHERE uuid = 'o2'").toString(),
                 QStringLiteral("fresh"));
    }

    // Other tables take the received row whole, older or not.
    void otherTablesReplaceByKey()
    {
        m_updater.updateTable("hall", array(R"([{"id": 1, "name": "Main", "updated_at": 500}])"));
        m_updater.updateTable("hall", array(R"([{"id": 1, "name": "Terrace", "updated_at": 10}])"));
        QCOMPARE(value("SELECT COUNT(*) FROM hall").toInt(), 1);
        QCOMPARE(value("SELECT name FROM hall").toString(), QStringLiteral("Terrace"));
    }

    void valuesAreStoredExactly_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("text");
        QTest::newRow("quote") << "\"it's\"" << "comment" << "text" << "it's";
        QTest::newRow("placeholders") << R"("%1 %2 ?")" << "comment" << "text" << "%1 %2 ?";
        QTest::newRow("fraction keeps its digits") << "1234.56789" << "discount_base_sum" << "real"
                                                   << "1234.56789";
        QTest::newRow("whole float is an integer") << "3.0" << "discount_base_sum" << "integer" << "3";
        QTest::newRow("negative whole") << "-2.0" << "discount_base_sum" << "integer" << "-2";
        QTest::newRow("true") << "true" << "is_paid" << "integer" << "1";
        QTest::newRow("false") << "false" << "is_paid" << "integer" << "0";
        QTest::newRow("null") << "null" << "comment" << "null" << "";
        QTest::newRow("object as JSON text") << R"({"a":[1,2]})" << "comment" << "text"
                                             << R"({"a":[1,2]})";
    }

    void valuesAreStoredExactly()
    {
        QFETCH(QString, json);
        QFETCH(QString, column);
        QFETCH(QString, type);
        QFETCH(QString, text);
        const QJsonArray rows = QJsonDocument::fromJson(
            QStringLiteral(R"([{"uuid": "o1", "updated_at": 1, "%1": %2}])").arg(column, json).toUtf8())
            .array();
        QVERIFY(!rows.isEmpty());
        m_updater.updateTable("order", rows);
        QCOMPARE(value(QStringLiteral("SELECT typeof(%1) FROM `order`").arg(column)).toString(), type);
        const QVariant stored = value(QStringLiteral("SELECT %1 FROM `order`").arg(column));
        if (type == QLatin1String("real"))
            QCOMPARE(stored.toDouble(), text.toDouble());
        else
            QCOMPARE(stored.toString(), text);
    }

    void nothingToWrite()
    {
        LogCapture log;
        m_updater.updateTable("order", {});
        m_updater.updateTable("no_such_table", {QJsonObject{{"id", 1}}});
        // A received name is data: it can name a table, never change the statement.
        m_updater.updateTable("hall'); DROP TABLE sync; --", {QJsonObject{{"id", 1}}});
        QCOMPARE(value("SELECT COUNT(*) FROM sync").toInt(), 0);
        QVERIFY(log.messages("[SYNCDB]").isEmpty());
    }

    // One bad row: none of the call's rows stay, the database's text goes to
    // the log, the caller gets the generic failure.
    void aFailingRowRollsBackTheCall()
    {
        LogCapture log;
        bool thrown = false;
        try {
            m_updater.updateTable("hall", array(R"([{"id": 1, "name": "A"}, {"id": 2}])"), "[SYNC]");
        } catch (const AppException &e) {
            thrown = true;
            QCOMPARE(e.message(), AppException().message());
            QCOMPARE(e.description(), QString());
        }
        QVERIFY(thrown);
        QCOMPARE(value("SELECT COUNT(*) FROM hall").toInt(), 0);
        const QStringList lines = log.messages("[SYNC] op=updateTable status=error msg=");
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines.first().contains("NOT NULL"));
    }

};

VX4_REGISTER_TEST(TestTablesUpdater)
#include "tst_tablesupdater.moc"
