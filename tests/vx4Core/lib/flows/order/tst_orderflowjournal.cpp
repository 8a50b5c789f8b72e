#include "orderflowbench.h"
#include "testrunner.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QSqlRecord>
#include <QtTest>

namespace {
// Every row of the tables the flows write, as text.
QStringList flowTablesDump(const OrderFlowBench &bench)
{
    QStringList rows;
    for (const char *table : {"`order`", "receipt", "receipt_item", "receipt_item_status_at",
                              "keg", "keg_action", "table_booking", "menu", "sync"}) {
        QSqlQuery query(bench.db.db());
        query.exec(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(table));
        while (query.next()) {
            QStringList values;
            for (int i = 0; i < query.record().count(); ++i)
                values << query.value(i).toString();
            rows << QLatin1String(table) + QLatin1Char(':') + values.join(QLatin1Char('|'));
        }
    }
    return rows;
}
}

// A journal row that cannot be written fails the flow whole: no row of it
// stays, nothing is handed to the transports, no table is announced and the
// current order and menu rows stay as they were.
class TestOrderFlowJournal : public QObject
{
    Q_OBJECT

private slots:
    void aFailedJournalWriteFailsTheFlow_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonObject>("args");
        QTest::newRow("create") << "create_order" << QJsonObject();
        QTest::newRow("remove") << "remove_order" << QJsonObject{{"uuid", "o-1"}};
        QTest::newRow("clear") << "clear_order" << QJsonObject{{"uuid", "o-1"}};
        QTest::newRow("parameters") << "change_parameters_order_flow"
                                    << QJsonObject{{"order_uuid", "o-1"}, {"order_status", "x"}};
        QTest::newRow("order status") << "order_status"
                                      << QJsonObject{{"order_uuid", "o-1"}, {"status", "x"}};
        QTest::newRow("item status") << "receipt_item_status" << QJsonObject{{"uuid", "i-1"}};
        QTest::newRow("delivery status") << "change_delivery_order_status_flow"
                                         << QJsonObject{{"order_uuid", "o-1"}};
        QTest::newRow("stop list") << "change_stop_list_menu_flow"
                                   << QJsonObject{{"menu_ids", QJsonArray{1}}};
        QTest::newRow("favourite") << "change_favorite_menu_flow" << QJsonObject{{"menu_id", 1}};
    }
    void aFailedJournalWriteFailsTheFlow()
    {
        QFETCH(QString, key);
        QFETCH(QJsonObject, args);
        OrderFlowBench bench;
        QVERIFY(bench.seedOrder("o-2"));
        QVERIFY(bench.seedOrder("o-1"));
        QVERIFY(bench.seedReceipt("r-1", "o-1", SeedRows::values({{"type", "pre_payment"}})));
        QVERIFY(bench.seedItem("i-1", "r-1"));
        QVERIFY(bench.seed("menu", SeedRows::values({{"id", 1}, {"uuid", "m-1"}})));
        bench.env.selectedOrder.set(bench.storedOrder("o-2"));
        QVERIFY(bench.breakJournal());
        const QStringList before = flowTablesDump(bench);
        QSignalSpy inserted(bench.env.syncModel.get(), &SyncModel::inserted);
        QSignalSpy tables(&bench.env, &AppEnv::tablesChanged);
        QSignalSpy current(&bench.env.selectedOrder, &PrivateEnvVariable::changed);

        const QStringList result = bench.run(key, args);
        QCOMPARE(result.size(), 2);
        QVERIFY2(result.at(1).contains("journal full"), qPrintable(result.join('|')));
        QCOMPARE(flowTablesDump(bench), before);
        QCoreApplication::processEvents();
        QCOMPARE(inserted.count(), 0);
        QCOMPARE(tables.count(), 0);
        QCOMPARE(current.count(), 0);
        QCOMPARE(bench.env.selectedOrder.get().uuid, QString("o-2"));
        QCOMPARE(bench.env.menuModel.rowCount(), 0);
    }
};

VX4_REGISTER_TEST(TestOrderFlowJournal)
#include "tst_orderflowjournal.moc"
