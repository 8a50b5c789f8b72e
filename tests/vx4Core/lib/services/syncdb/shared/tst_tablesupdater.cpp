#include "fulldiskvfs.h"
#include "logcapture.h"
#include "pointdbfixture.h"
#include "services/syncdb/shared/tablesupdater.h"
#include "shared/datapaths.h"
#include "shared/exceptions.h"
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
    void init()
    {
        FullDiskVfs::install(); // before the connection is opened
        m_db = std::make_unique<PointDbFixture>(PointDbFixture::Started);
    }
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

    // A row the table cannot take is left out with one warning naming it;
    // the rest of the batch is stored.
    void badRowsAreLeftOut_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("rows");
        QTest::addColumn<int>("stored");
        QTest::addColumn<QString>("skippedUuid"); // empty: none skipped
        QTest::newRow("a NULL where the schema says NOT NULL")
            << "shift"
            << R"([{"uuid": "s1", "type": "general", "number": 1, "created_at": 100},
                  {"uuid": "s2", "type": null, "number": 2, "created_at": 200},
                  {"uuid": "s3", "type": "general", "number": 3, "created_at": 300}])"
            << 2 << "s2";
        QTest::newRow("an order without its uuid")
            << "order" << R"([{"uuid": "o1", "updated_at": 1}, {"number": "7", "updated_at": 2}])"
            << 1 << "";
        QTest::newRow("text in a time column of shift")
            << "shift"
            << R"([{"uuid": "s1", "type": "general", "number": 1, "created_at": 100},
                  {"uuid": "s2", "type": "general", "number": 2, "created_at": "2026-12-14 10:00"}])"
            << 1 << "s2";
        QTest::newRow("text in the number of a shift")
            << "shift"
            << R"([{"uuid": "s1", "type": "general", "number": "first", "created_at": 100},
                  {"uuid": "s2", "type": "general", "number": 2, "created_at": 200}])"
            << 1 << "s1";
        QTest::newRow("an object in the updated_at of an order")
            << "order" << R"([{"uuid": "o1", "updated_at": {"t": 1}}, {"uuid": "o2", "updated_at": 2}])"
            << 1 << "o1";
        QTest::newRow("a numeric text is a number")
            << "shift"
            << R"([{"uuid": "s1", "type": "general", "number": "4", "created_at": " 100 "}])" << 1
            << "";
        QTest::newRow("a uuid kept in an INTEGER column stays text")
            << "shift"
            << R"([{"uuid": "s1", "type": "general", "number": 1, "created_at": 1, "parent_uuid": "p-1"}])"
            << 1 << "";
    }

    void badRowsAreLeftOut()
    {
        QFETCH(QString, table);
        QFETCH(QString, rows);
        QFETCH(int, stored);
        QFETCH(QString, skippedUuid);
        LogCapture log;
        const QJsonArray batch = QJsonDocument::fromJson(rows.toUtf8()).array();
        QVERIFY(!batch.isEmpty());
        m_updater.updateTable(table, batch, "[SYNC]");

        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM `%1`").arg(table)).toInt(), stored);
        const QStringList skipped = log.messages("[SYNC] op=updateTable status=skipped");
        QCOMPARE(skipped.size(), batch.size() - stored);
        if (!skippedUuid.isEmpty()) {
            QVERIFY2(skipped.first().contains(QStringLiteral("table=\"%1\"").arg(table)), qPrintable(skipped.first()));
            QVERIFY2(skipped.first().contains(QStringLiteral("uuid=\"%1\"").arg(skippedUuid)), qPrintable(skipped.first()));
        }
        QVERIFY(log.messages("[SYNC] op=updateTable status=error").isEmpty());
        // What the shift is chosen by holds numbers only.
        QCOMPARE(value("SELECT COUNT(*) FROM shift WHERE typeof(created_at) = 'text'").toInt(), 0);
    }

    // Elements that are no row at all never become an all-NULL row.
    void elementsThatAreNoRow_data()
    {
        QTest::addColumn<QString>("element");
        QTest::newRow("a number") << "5";
        QTest::newRow("a text") << R"("hall")";
        QTest::newRow("null") << "null";
        QTest::newRow("an array") << "[1, 2]";
        QTest::newRow("an object without a column of the table") << R"({"not_a_column": 1})";
    }

    void elementsThatAreNoRow()
    {
        QFETCH(QString, element);
        LogCapture log;
        // order_status has no NOT NULL column: only the check keeps the row out.
        const QJsonArray batch = QJsonDocument::fromJson(
            QStringLiteral(R"([%1, {"id": 1, "name": "new"}])").arg(element).toUtf8()).array();
        QCOMPARE(batch.size(), 2);
        m_updater.updateTable("order_status", batch, "[SYNC]");
        QCOMPARE(value("SELECT COUNT(*) FROM order_status").toInt(), 1);
        QCOMPARE(value("SELECT name FROM order_status").toString(), QStringLiteral("new"));
        QCOMPARE(log.messages("[SYNC] op=updateTable status=skipped").size(), 1);
    }

    // The disk fills up: nothing of the call stays, the database's text goes
    // to the log, the caller gets the generic failure.
    void aTableThatCannotBeStoredFailsWhole_data()
    {
        QTest::addColumn<bool>("atCommit");
        QTest::newRow("the commit cannot write the log") << true;
        QTest::newRow("a row finds no free page") << false;
    }

    void aTableThatCannotBeStoredFailsWhole()
    {
        QFETCH(bool, atCommit);
        QJsonArray rows;
        for (int i = 0; i < 300; ++i)
            rows.append(QJsonObject{{"id", i + 1}, {"name", QString(200, QLatin1Char('n'))}});
        if (atCommit)
            FullDiskVfs::fail(pointDbPath());
        else
            QVERIFY(m_db->exec("PRAGMA max_page_count = " + value("PRAGMA page_count").toString()));

        LogCapture log;
        bool thrown = false;
        try {
            m_updater.updateTable("hall", rows, "[SYNC]");
        } catch (const AppException &e) {
            thrown = true;
            QCOMPARE(e.message(), AppException().message());
            QCOMPARE(e.description(), QString());
        }
        FullDiskVfs::stop();
        QVERIFY(thrown);
        QCOMPARE(value("SELECT COUNT(*) FROM hall").toInt(), 0);
        const QStringList lines = log.messages("[SYNC] op=updateTable status=error msg=");
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().contains("full"), qPrintable(lines.first()));
        QVERIFY(log.messages("[SYNC] op=updateTable status=skipped").isEmpty());

        // The connection is usable again once there is room.
        QVERIFY(m_db->exec("PRAGMA max_page_count = 1073741823"));
        m_updater.updateTable("hall", rows, "[SYNC]");
        QCOMPARE(value("SELECT COUNT(*) FROM hall").toInt(), 300);
    }
};

VX4_REGISTER_TEST(TestTablesUpdater)
#include "tst_tablesupdater.moc"
