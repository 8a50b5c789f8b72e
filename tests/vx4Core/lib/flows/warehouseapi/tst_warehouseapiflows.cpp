#include "../flowpoint.h"
#include "appcore/configs/commonconfig.h"
#include "models/syncmodel.h"
#include "seedrows.h"
#include "testrunner.h"

#include <QDateTime>
#include <QUuid>
#include <QtTest>

namespace {
const QString kSave = QStringLiteral("save_warehouse_api_flow");
const QString kRemove = QStringLiteral("remove_warehouse_api_flow");
const QString kProcessedEarly = QStringLiteral("Дата проведения не может быть раньше разрешенной");
const QString kIncomingEarly = QStringLiteral("Входящая дата не может быть раньше разрешенной");

qint64 warehouseLocal(const QString &text)
{
    return QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss")).toSecsSinceEpoch();
}

// The point with its financial transactions closed up to `closing` (local).
struct WarehousePoint : FlowPoint
{
    explicit WarehousePoint(const QString &closing = QStringLiteral("2024-05-01 00:00:00"))
    {
        CommonConfig config;
        config.date_closing_financial_transactions = closing.isEmpty() ? 0 : warehouseLocal(closing);
        env.commonConfig.set(config);
    }

    QList<QVariantMap> httpRows() const
    {
        return rows(QStringLiteral("SELECT * FROM http_sync ORDER BY id"));
    }
    static QJsonObject bodyOf(const QVariantMap &row)
    {
        return QJsonDocument::fromJson(row["body"].toString().toUtf8()).object();
    }
    void queue(const QString &entityUuid, bool sent)
    {
        SeedRows::insert(QStringLiteral("http_sync"),
                         SeedRows::values({{"uuid", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                                           {"entity_uuid", entityUuid},
                                           {"name", "warehouse_writeoff"},
                                           {"body", "{}"},
                                           {"is_sync", sent ? 1 : 0}}),
                         db.db());
    }
};

QJsonObject document(const QJsonObject &fields)
{
    QJsonObject doc{{"uuid", "doc-1"},
                    {"processed_at", "2024-06-01 10:00:00"},
                    {"doc_date", "2024-06-01 09:00:00"},
                    {"note", "keep me"}};
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        if (it.value() == QJsonValue(QStringLiteral("<absent>")))
            doc.remove(it.key());
        else
            doc.insert(it.key(), it.value());
    }
    return doc;
}
}

// Queueing a warehouse document for the server.
class TestSaveWarehouseApiFlow : public QObject
{
    Q_OBJECT

private slots:
    void dates_data()
    {
        QTest::addColumn<QString>("closing"); // "" for none
        QTest::addColumn<QString>("tableName");
        QTest::addColumn<QJsonObject>("fields");
        QTest::addColumn<QString>("refusal"); // "" when saved
        const QJsonValue none(QStringLiteral("<absent>"));
        QTest::newRow("posted at the closing midnight passes")
            << "2024-05-01 00:00:00" << "warehouse_writeoff"
            << QJsonObject{{"processed_at", "2024-05-01 00:00:00"}} << "";
        QTest::newRow("one second before is refused")
            << "2024-05-01 00:00:00" << "warehouse_writeoff"
            << QJsonObject{{"processed_at", "2024-04-30 23:59:59"}} << kProcessedEarly;
        QTest::newRow("an invoice dated one second before is refused")
            << "2024-05-01 00:00:00" << "warehouse_invoice"
            << QJsonObject{{"doc_date", "2024-04-30 23:59:59"}} << kIncomingEarly;
        QTest::newRow("an invoice dated at midnight passes")
            << "2024-05-01 00:00:00" << "warehouse_invoice"
            << QJsonObject{{"doc_date", "2024-05-01 00:00:00"}} << "";
        QTest::newRow("both dates early: the posting date is named")
            << "2024-05-01 00:00:00" << "warehouse_invoice"
            << QJsonObject{{"processed_at", "2024-01-01 00:00:00"}, {"doc_date", "2024-01-01 00:00:00"}}
            << kProcessedEarly;
        QTest::newRow("a write-off's document date is not read")
            << "2024-05-01 00:00:00" << "warehouse_writeoff"
            << QJsonObject{{"doc_date", "2020-01-01 00:00:00"}} << "";
        QTest::newRow("no posting date under a closing date")
            << "2024-05-01 00:00:00" << "warehouse_inventory" << QJsonObject{{"processed_at", none}}
            << kProcessedEarly;
        QTest::newRow("an unreadable posting date under a closing date")
            << "2024-05-01 00:00:00" << "warehouse_writeoff"
            << QJsonObject{{"processed_at", "01.06.2024 10:00"}} << kProcessedEarly;
        QTest::newRow("an invoice without its date under a closing date")
            << "2024-05-01 00:00:00" << "warehouse_invoice" << QJsonObject{{"doc_date", none}}
            << kIncomingEarly;
        QTest::newRow("nothing is closed: no date needed")
            << "" << "warehouse_writeoff" << QJsonObject{{"processed_at", none}} << "";
    }
    void dates()
    {
        QFETCH(QString, closing);
        QFETCH(QString, tableName);
        QFETCH(QJsonObject, fields);
        QFETCH(QString, refusal);
        WarehousePoint point(closing);
        const QStringList result =
            point.run(kSave, {{"args", document(fields)}, {"tableName", tableName}});
        if (refusal.isEmpty()) {
            QCOMPARE(result, QStringList());
            QCOMPARE(point.httpRows().size(), 1);
        } else {
            QCOMPARE(result, QStringList({refusal, QString()}));
            QVERIFY(point.httpRows().isEmpty());
        }
    }

    // A document the server knows by a whole, non-zero id is updated.
    void operationFollowsTheId_data()
    {
        QTest::addColumn<QJsonValue>("id");
        QTest::addColumn<QString>("operation");
        QTest::newRow("id 15 patches") << QJsonValue(15) << "patch";
        QTest::newRow("id 0 posts") << QJsonValue(0) << "post";
        QTest::newRow("no id posts") << QJsonValue("<absent>") << "post";
        QTest::newRow("id as text posts") << QJsonValue("15") << "post";
        QTest::newRow("fractional id posts") << QJsonValue(15.5) << "post";
    }
    void operationFollowsTheId()
    {
        QFETCH(QJsonValue, id);
        QFETCH(QString, operation);
        WarehousePoint point;
        QCOMPARE(point.run(kSave, {{"args", document({{"id", id}})}, {"tableName", "warehouse_writeoff"}}),
                 QStringList());
        const QList<QVariantMap> rows = point.httpRows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0]["entity_uuid"].toString(), QStringLiteral("doc-1"));
        QCOMPARE(rows[0]["name"].toString(), QStringLiteral("warehouse_writeoff"));
        QCOMPARE(rows[0]["is_sync"].toInt(), 0);
        QCOMPARE(rows[0]["updated_by"].toInt(), 7);
        const QJsonObject body = WarehousePoint::bodyOf(rows[0]);
        QCOMPARE(body.value("type_operation").toString(), operation);
        if (operation == QLatin1String("patch"))
            QCOMPARE(body.value("id").toInteger(), 15);
        else
            QVERIFY(body.value("id").isNull());
        QCOMPARE(body.value("note").toString(), QStringLiteral("keep me"));
        QCOMPARE(point.count("sync"), 0);
    }

    void aDocumentWithoutUuidGetsAFreshOne()
    {
        WarehousePoint point;
        QCOMPARE(point.run(kSave, {{"args", document({{"uuid", "<absent>"}})},
                                   {"tableName", "warehouse_writeoff"}}),
                 QStringList());
        const QVariantMap row = point.httpRows().value(0);
        const QString entity = row["entity_uuid"].toString();
        QVERIFY(!QUuid::fromString(entity).isNull());
        QVERIFY(!row["body"].toString().contains(entity));
    }

    void aFailedJournalWriteFailsTheFlow()
    {
        WarehousePoint point;
        point.breakJournal(QStringLiteral("http_sync"));
        const QStringList result =
            point.run(kSave, {{"args", document({})}, {"tableName", "warehouse_writeoff"}});
        QCOMPARE(result.size(), 2);
        QVERIFY(!result.first().isEmpty());
    }
};

// Withdrawing a warehouse document.
class TestRemoveWarehouseApiFlow : public QObject
{
    Q_OBJECT

private slots:
    // Never sent to the server: its queued rows go, and only its own.
    void anUnknownDocumentLeavesTheQueue()
    {
        WarehousePoint point;
        const QString uuid = QStringLiteral("it's-1");
        point.queue(uuid, false);
        point.queue(uuid, true);
        point.queue(QStringLiteral("it"), false);
        point.queue(QStringLiteral("other"), false);
        QCOMPARE(point.run(kRemove, {{"id", 0}, {"uuid", uuid}, {"tableName", "warehouse_writeoff"}}),
                 QStringList());
        QStringList left;
        for (const QVariantMap &row : point.httpRows())
            left << row["entity_uuid"].toString();
        QCOMPARE(left, QStringList({"it", "other"}));
        QCOMPARE(point.run(kRemove, {{"uuid", "never-queued"}}), QStringList());
        QCOMPARE(point.httpRows().size(), 2);
    }

    void aKnownDocumentIsQueuedForDeletion_data()
    {
        QTest::addColumn<QJsonValue>("id");
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<qint64>("sentId");
        QTest::newRow("id 7") << QJsonValue(7) << "doc-7" << qint64(7);
        QTest::newRow("neither id nor uuid") << QJsonValue(0) << "" << qint64(0);
    }
    void aKnownDocumentIsQueuedForDeletion()
    {
        QFETCH(QJsonValue, id);
        QFETCH(QString, uuid);
        QFETCH(qint64, sentId);
        WarehousePoint point;
        point.queue(uuid, false);
        const QString before = QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm:ss");
        QCOMPARE(point.run(kRemove, {{"id", id}, {"uuid", uuid}, {"tableName", "warehouse_invoice"}}),
                 QStringList());
        const QList<QVariantMap> rows = point.httpRows();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[1]["entity_uuid"].toString(), uuid);
        QCOMPARE(rows[1]["name"].toString(), QStringLiteral("warehouse_invoice"));
        const QJsonObject body = WarehousePoint::bodyOf(rows[1]);
        QCOMPARE(body.keys(), QStringList({"deleted_at", "id", "type_operation"}));
        QCOMPARE(body.value("type_operation").toString(), QStringLiteral("delete"));
        QCOMPARE(body.value("id").toInteger(), sentId);
        QVERIFY(body.value("deleted_at").toString() >= before);
    }

    // In support mode the journal is off: both flows succeed and write nothing.
    void aDisabledJournalTakesNothing()
    {
        WarehousePoint point;
        point.queue(QStringLiteral("doc-1"), false);
        point.env.syncModel->setDisabled(true);
        QCOMPARE(point.run(kSave, {{"args", document({})}, {"tableName", "warehouse_writeoff"}}),
                 QStringList());
        QCOMPARE(point.run(kRemove, {{"id", 3}, {"uuid", "doc-1"}}), QStringList());
        QCOMPARE(point.run(kRemove, {{"id", 0}, {"uuid", "doc-1"}}), QStringList());
        QCOMPARE(point.httpRows().size(), 1);
    }
};

VX4_REGISTER_TEST(TestSaveWarehouseApiFlow)
VX4_REGISTER_TEST(TestRemoveWarehouseApiFlow)
#include "tst_warehouseapiflows.moc"
