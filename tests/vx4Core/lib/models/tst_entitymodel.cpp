#include "logcapture.h"
#include "modeltesting.h"
#include "pointdbfixture.h"
#include "testrunner.h"

#include "models/barcodemodel.h"
#include "models/chzlogmodel.h"
#include "models/departmentmodel.h"
#include "models/discountmodel.h"
#include "models/discountstepmodel.h"
#include "models/financecategorymodel.h"
#include "models/hallmodel.h"
#include "models/kktpaymentobjectmodel.h"
#include "models/kkttaskmodel.h"
#include "models/legalentitymodel.h"
#include "models/menucategoriesmodel.h"
#include "models/menumodel.h"
#include "models/nomenclaturemodel.h"
#include "models/orderstatusmodel.h"
#include "models/paymenttypemodel.h"
#include "models/printertaskmodel.h"
#include "models/recipechangemodel.h"
#include "models/recipechangetomodel.h"
#include "models/recipemodel.h"
#include "models/shiftmodel.h"
#include "models/tablemodel.h"
#include "models/usermodel.h"
#include "models/warehousewriteoffreasonmodel.h"

#include <QAbstractItemModelTester>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent>
#include <atomic>
#include <functional>
#include <memory>

namespace {
using Factory = std::function<EntityModel *()>;

template<typename M>
Factory make()
{
    return [] { return new M; };
}

const QString old = QStringLiteral("strftime('%s','now','-40 day')");
const QString now = QStringLiteral("strftime('%s','now')");

struct Member
{
    Factory factory;
    QStringList seed;       // live rows, stale rows, and stale rows still referenced
    int loaded;             // rows after the first load
    QString addOne;         // one more live row
    QString table;          // the table the cleanup works on
    int leftAfterCleanup;   // rows of `table` after removeOldEntity(30)
};

QMap<QString, Member> members()
{
    return {
        {"UserModel",
         {make<UserModel>(),
          {"INSERT INTO user_general (id, firstname, pin) VALUES (1, 'Anna', '1111'), (2, 'NoPin', NULL)",
           "INSERT INTO user_general (id, pin, deleted_at) VALUES (3, '3333', 5), (4, '4444', 5)",
           "INSERT INTO receipt (uuid, order_uuid, created_by) VALUES ('r1', 'o1', 4)"},
          3, "INSERT INTO user_general (id, pin) VALUES (5, '5555')", "user_general", 4}},
        {"TableModel",
         {make<TableModel>(),
          {"INSERT INTO `table` (id, uuid, name, x, y, width, height, shape, max_guests) VALUES "
           "(1, 't1', 'T1', 0, 0, 1, 1, 'rect', 2)",
           "INSERT INTO `table` (id, uuid, name, x, y, width, height, shape, max_guests, deleted_at) VALUES "
           "(2, 't2', 'T2', 0, 0, 1, 1, 'rect', 2, 5), (3, 't3', 'T3', 0, 0, 1, 1, 'rect', 2, 5)",
           "INSERT INTO `order` (uuid, table_uuid) VALUES ('o1', 't3'), ('o2', NULL)"},
          1,
          "INSERT INTO `table` (id, uuid, name, x, y, width, height, shape, max_guests) VALUES "
          "(4, 't4', 'T4', 0, 0, 1, 1, 'rect', 2)",
          "table", 3}},
        {"LegalEntityModel",
         {make<LegalEntityModel>(),
          {"INSERT INTO legal_entity (id, uuid, name) VALUES (1, 'le1', 'A')",
           "INSERT INTO legal_entity (id, uuid, name, deleted_at) VALUES (2, 'le2', 'B', 5), (3, 'le3', 'C', 5)",
           "INSERT INTO receipt (uuid, order_uuid, legal_entity_uuid) VALUES ('r1', 'o1', 'le3'), ('r2', 'o1', NULL)"},
          1, "INSERT INTO legal_entity (id, uuid, name) VALUES (4, 'le4', 'D')", "legal_entity", 3}},
        {"PaymentTypeModel",
         {make<PaymentTypeModel>(),
          {"INSERT INTO payment_type (id, type, name, icon, is_active) VALUES (1, 'cash', 'Cash', 'i', 1), "
           "(2, 'card', 'Off', 'i', 0)",
           "INSERT INTO payment_type (id, type, name, icon, is_active, deleted_at) VALUES "
           "(3, 'x', 'X', 'i', 1, 5), (4, 'y', 'Y', 'i', 1, 5)",
           "INSERT INTO receipt_payment (uuid, payment_type_id, receipt_uuid) VALUES ('p1', 4, 'r1')"},
          1, "INSERT INTO payment_type (id, type, name, icon, is_active) VALUES (5, 'z', 'Z', 'i', 1)",
          "payment_type", 4}},
        {"MenuModel",
         {make<MenuModel>(),
          {"INSERT INTO menu (id, uuid, name, price, is_bulk, is_active, is_free_price, sort_position, "
           "created_at, updated_at, deleted_at) VALUES (1, 'm1', 'A', 1, 0, 1, 0, 1, 1, 1, NULL), "
           "(2, 'm2', 'B', 1, 0, 0, 0, 1, 1, 1, NULL), (3, 'm3', 'C', 1, 0, 1, 0, 1, 1, 1, 5), "
           "(4, 'm4', 'D', 1, 0, 1, 0, 1, 1, 1, 5)",
           // a line without a menu id must not shield every deleted position
           "INSERT INTO receipt_item (uuid, receipt_uuid, menu_id) VALUES ('i1', 'r1', 4), ('i2', 'r1', NULL)"},
          1,
          "INSERT INTO menu (id, uuid, name, price, is_bulk, is_active, is_free_price, sort_position, "
          "created_at, updated_at) VALUES (5, 'm5', 'E', 1, 0, 1, 0, 1, 1, 1)",
          "menu", 4}},
        {"DiscountModel",
         {make<DiscountModel>(),
          {"INSERT INTO discount (id, type, name, percent, sum, entity, entity_io_type, calc_type, deleted_at) "
           "VALUES (1, 'simple', 'A', 5, 0, 'e', 'io', 'percent', NULL), (2, 'simple', 'B', 5, 0, 'e', 'io', "
           "'percent', 5), (3, 'simple', 'C', 5, 0, 'e', 'io', 'percent', 5)",
           "INSERT INTO discount_step (id, discount_id, deleted_at) VALUES (1, 3, 5)"},
          3,
          "INSERT INTO discount (id, type, name, percent, sum, entity, entity_io_type, calc_type) VALUES "
          "(4, 'simple', 'D', 5, 0, 'e', 'io', 'percent')",
          "discount", 3}},
        {"DiscountStepModel",
         {make<DiscountStepModel>(),
          {"INSERT INTO discount_step (id, discount_id, deleted_at) VALUES (1, 1, NULL), (2, 1, 5)"},
          2, "INSERT INTO discount_step (id, discount_id) VALUES (3, 1)", "discount_step", 2}},
        {"RecipeChangeModel",
         {make<RecipeChangeModel>(),
          {"INSERT INTO recipe_change (id, uuid, deleted_at) VALUES (1, 'c1', NULL), (2, 'c2', 5)"},
          2, "INSERT INTO recipe_change (id, uuid) VALUES (3, 'c3')", "recipe_change", 2}},
        {"RecipeChangeToModel",
         {make<RecipeChangeToModel>(),
          {"INSERT INTO recipe_change_to (id, deleted_at) VALUES (1, NULL), (2, 5)"},
          2, "INSERT INTO recipe_change_to (id) VALUES (3)", "recipe_change_to", 2}},
        {"RecipeModel",
         {make<RecipeModel>(),
          {"INSERT INTO recipe (id, uuid, created_at, updated_at, deleted_at) VALUES (1, 'r1', 1, 1, NULL), "
           "(2, 'r2', 1, 1, 5)"},
          2, "INSERT INTO recipe (id, uuid, created_at, updated_at) VALUES (3, 'r3', 1, 1)", "recipe", 2}},
        {"NomenclatureModel",
         {make<NomenclatureModel>(),
          {"INSERT INTO nomenclature (id, uuid, created_at, updated_at, deleted_at) VALUES "
           "(1, 'n1', 1, 1, NULL), (2, 'n2', 1, 1, 5)"},
          2, "INSERT INTO nomenclature (id, uuid, created_at, updated_at) VALUES (3, 'n3', 1, 1)",
          "nomenclature", 2}},
        {"OrderStatusModel",
         {make<OrderStatusModel>(),
          {"INSERT INTO order_status (id, name, is_active) VALUES (1, 'new', 1), (2, 'old', 0)"},
          1, "INSERT INTO order_status (id, name, is_active) VALUES (3, 'ready', 1)", "order_status", 3}},
        {"KktPaymentObjectModel",
         {make<KktPaymentObjectModel>(),
          {"INSERT INTO kkt_payment_object (id, system_code, system_name) VALUES (1, '1', 'a'), (2, '31', 'b')"},
          2, "INSERT INTO kkt_payment_object (id, system_code, system_name) VALUES (3, '33', 'c')",
          "kkt_payment_object", 3}},
        {"PrinterTaskModel",
         {make<PrinterTaskModel>(),
          {"INSERT INTO printer_task (uuid, name, body, status, attempts, is_completed, created_at, updated_at) "
           "VALUES ('p1', 'a', '{}', 'new', 0, 0, 1, " + now + "), ('p2', 'b', '{}', 'error', 1, 1, 1, " + old + ")"},
          2,
          "INSERT INTO printer_task (uuid, name, body, status, attempts, is_completed, created_at, updated_at) "
          "VALUES ('p3', 'c', '{}', 'new', 0, 0, 1, " + now + ")",
          "printer_task", 2}},
        {"ShiftModel",
         {make<ShiftModel>(),
          {"INSERT INTO shift (uuid, type, number, user_id, created_at, closed_at) VALUES "
           "('g1', 'general', 1, NULL, 1, " + old + "), ('g2', 'general', 2, NULL, 1, " + old + "), "
           "('p1', 'personal', 1, 7, 1, " + old + ")"},
          3,
          // a newer general shift: the old ones are no longer the latest
          "INSERT INTO shift (uuid, type, number, created_at) VALUES ('g3', 'general', 3, 1)",
          "shift", 2}},
        {"HallModel",
         {make<HallModel>(),
          {"INSERT INTO hall (id, uuid, name, deleted_at) VALUES (1, 'h1', 'A', NULL), (2, 'h2', 'B', 5), "
           "(3, 'h3', 'C', 5)",
           "INSERT INTO `table` (id, uuid, hall_uuid, name, x, y, width, height, shape, max_guests) VALUES "
           "(1, 't1', 'h3', 'T', 0, 0, 1, 1, 'rect', 2)"},
          1, "INSERT INTO hall (id, uuid, name) VALUES (4, 'h4', 'D')", "hall", 3}},
        {"BarcodeModel",
         {make<BarcodeModel>(),
          {"INSERT INTO barcode (id, barcode, deleted_at) VALUES (1, '460001', NULL), (2, '460002', 5)"},
          1, "INSERT INTO barcode (id, barcode) VALUES (3, '460003')", "barcode", 2}},
        {"DepartmentModel",
         {make<DepartmentModel>(),
          {"INSERT INTO department (id, name, deleted_at) VALUES (1, 'Bar', NULL), (2, 'Old', 5), (3, 'Used', 5)",
           "INSERT INTO menu (id, uuid, name, price, is_bulk, is_active, is_free_price, sort_position, "
           "created_at, updated_at, department_id) VALUES (1, 'm1', 'A', 1, 0, 1, 0, 1, 1, 1, 3)"},
          1, "INSERT INTO department (id, name) VALUES (4, 'Kitchen')", "department", 3}},
        {"FinanceCategoryModel",
         {make<FinanceCategoryModel>(),
          {"INSERT INTO finance_category (id, name, created_at, deleted_at) VALUES (1, 'A', 1, NULL), "
           "(2, 'B', 1, 5)"},
          1, "INSERT INTO finance_category (id, name, created_at) VALUES (3, 'C', 1)", "finance_category", 2}},
        {"MenuCategoriesModel",
         {make<MenuCategoriesModel>(),
          {"INSERT INTO menu_category (id, uuid, name, deleted_at) VALUES (1, 'c1', 'A', NULL), "
           "(2, 'c2', 'B', 5), (3, 'c3', 'C', 5)",
           "INSERT INTO menu (id, uuid, name, price, is_bulk, is_active, is_free_price, sort_position, "
           "created_at, updated_at, category_id) VALUES (1, 'm1', 'A', 1, 0, 1, 0, 1, 1, 1, 3)"},
          1, "INSERT INTO menu_category (id, uuid, name) VALUES (4, 'c4', 'D')", "menu_category", 3}},
        {"WarehouseWriteoffReasonModel",
         {make<WarehouseWriteoffReasonModel>(),
          {"INSERT INTO warehouse_writeoff_reason (id, uuid, name, deleted_at) VALUES (1, 'w1', 'A', NULL), "
           "(2, 'w2', 'B', 5)"},
          1, "INSERT INTO warehouse_writeoff_reason (id, uuid, name) VALUES (3, 'w3', 'C')",
          "warehouse_writeoff_reason", 3}},
        {"KktTaskModel",
         {make<KktTaskModel>(),
          {"INSERT INTO kkt_task (uuid, type, name, body, status, attempts, is_completed, created_at) VALUES "
           "('k1', 'add_item', 'a', '{}', 'new', 0, 0, 1)",
           "INSERT INTO kkt_task_raw (uuid, kkt_uuid, kkt_name, name, body, is_completed, created_at, updated_at) "
           "VALUES ('x1', 'k', 'K', 'a', '{}', 1, 1, " + old + "), ('x2', 'k', 'K', 'b', '{}', 1, 1, " + now + ")"},
          1,
          "INSERT INTO kkt_task (uuid, type, name, body, status, attempts, is_completed, created_at) VALUES "
          "('k2', 'add_item', 'b', '{}', 'new', 0, 0, 1)",
          "kkt_task_raw", 1}},
        {"ChzLogModel",
         {make<ChzLogModel>(),
          {"INSERT INTO chz_logs (req_id, req_timestamp, code, is_sync) VALUES ('a', " + old + ", 'c', 0), "
           "('b', " + now + ", 'c', 0)"},
          0, "INSERT INTO chz_logs (req_id, req_timestamp, code, is_sync) VALUES ('c', " + now + ", 'c', 0)",
          "chz_logs", 2}},
    };
}

int tableRows(const PointDbFixture &db, const QString &table)
{
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM `%1`").arg(table)).toInt();
}
}

class TestEntityModel : public QObject
{
    Q_OBJECT
private slots:
    void loadRefreshAndPrune_data()
    {
        QTest::addColumn<QString>("member");
        for (const QString &name : members().keys())
            QTest::newRow(qPrintable(name)) << name;
    }

    // Every member's SELECT and DELETE run against the real schema: the load
    // takes the live rows, a reload by uuid sees a new row, and the cleanup
    // removes the stale rows nothing refers to while the rows stay loaded.
    void loadRefreshAndPrune()
    {
        QFETCH(QString, member);
        const Member m = members().value(member);
        PointDbFixture db(PointDbFixture::Migrated);
        QVERIFY(db.isReady());
        for (const QString &sql : m.seed)
            QVERIFY(db.exec(sql));
        LogCapture log;

        std::unique_ptr<EntityModel> model(m.factory());
        QAbstractItemModelTester tester(model.get());
        QCOMPARE(model->rowCount(), 0);

        QVERIFY(settle(model->update()));
        QCOMPARE(model->rowCount(), m.loaded);

        QVERIFY(db.exec(m.addOne));
        QVERIFY(settle(model->update(QStringLiteral("some-uuid"))));
        const int reloaded = model->rowCount();
        QCOMPARE(reloaded, m.loaded == 0 ? 0 : m.loaded + 1);

        QVERIFY(settle(model->removeOldEntity(30)));
        QCOMPARE(tableRows(db, m.table), m.leftAfterCleanup);
        QCOMPARE(model->rowCount(), reloaded);
        QCOMPARE(log.messages(QStringLiteral("[MODEL]")), QStringList());
    }

    void failedLoadKeepsRowsAndLogsOneLine()
    {
        PointDbFixture db(PointDbFixture::Migrated);
        QVERIFY(db.isReady());
        QVERIFY(db.exec("INSERT INTO legal_entity (id, uuid, name) VALUES (1, 'le1', 'A'), (2, 'le2', 'B')"));
        LegalEntityModel model;
        QVERIFY(settle(model.update()));
        QCOMPARE(model.rowCount(), 2);

        QVERIFY(db.exec("DROP TABLE legal_entity"));
        LogCapture log;
        QSignalSpy aboutToReset(&model, &QAbstractItemModel::modelAboutToBeReset);
        QFuture<void> load = model.update();
        QVERIFY(settle(load));
        load.waitForFinished(); // would rethrow a failure left in the future
        QCOMPARE(aboutToReset.count(), 0);
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.getByUuid("le2").name, QStringLiteral("B"));

        const QList<LogCapture::Line> lines = log.lines();
        QList<LogCapture::Line> modelLines;
        for (const LogCapture::Line &line : lines) {
            if (line.message.startsWith("[MODEL]"))
                modelLines << line;
        }
        QCOMPARE(modelLines.size(), 1);
        QCOMPARE(modelLines.first().level, 3);
        const QString message = modelLines.first().message;
        // The message and the description each stand in double quotes.
        const QRegularExpression form(QStringLiteral(
            "^\\[MODEL\\]\\[LEGALENTITY\\] op=load status=error msg=\"[^\"]+\" "
            "desc=\"no such table: legal_entity[^\"]*\"$"));
        QVERIFY2(form.match(message).hasMatch(), qPrintable(message));
        QCOMPARE(modelLines.first().file, QByteArray("legalentitymodel.cpp"));

        QVERIFY(settle(model.removeOldEntity()));
        QVERIFY(log.messages("[MODEL][LEGALENTITY] op=remove status=error msg=").size() == 1);
    }

    // A flow may reload a model from a pool thread and wait: the rows are
    // swapped in on the GUI thread and are there when the wait ends.
    void loadFromAWorkerResetsOnTheGuiThread()
    {
        PointDbFixture db(PointDbFixture::Migrated);
        QVERIFY(db.isReady());
        QVERIFY(db.exec("INSERT INTO user_general (id, pin) VALUES (1, '1111'), (2, '2222')"));
        UserModel model;
        QThread *resetThread = nullptr;
        connect(&model, &QAbstractItemModel::modelReset, this,
                [&] { resetThread = QThread::currentThread(); }, Qt::DirectConnection);

        QFuture<int> worker = QtConcurrent::run([&model] {
            model.update().waitForFinished();
            return model.rowCount();
        });
        QVERIFY(settle(worker));
        QCOMPARE(worker.result(), 2);
        QCOMPARE(resetThread, QThread::currentThread());
    }

    // Flows look users up on pool threads while the GUI thread reloads the
    // model: a lookup sees the old rows or the new ones, never a torn list.
    void lookupsDuringReloadsSeeWholeRows()
    {
        PointDbFixture db(PointDbFixture::Migrated);
        QVERIFY(db.isReady());
        QStringList values;
        for (int id = 1; id <= 300; ++id)
            values << QStringLiteral("(%1, 'U%1', 'P%1')").arg(id);
        QVERIFY(db.exec("INSERT INTO user_general (id, firstname, pin) VALUES " + values.join(',')));
        UserModel model;
        QVERIFY(settle(model.update()));

        std::atomic<bool> stop{false};
        std::atomic<int> bad{0};
        std::atomic<int> lookups{0};
        // The readers get their own threads: on a two-core machine they would
        // fill the global pool that the reloads run on. The guard stops them
        // on every way out, before the model goes away.
        QThreadPool readerPool;
        readerPool.setMaxThreadCount(4);
        const auto stopReaders = qScopeGuard([&] {
            stop = true;
            readerPool.waitForDone();
        });
        QList<QFuture<void>> readers;
        for (int t = 0; t < 4; ++t) {
            readers << QtConcurrent::run(&readerPool, [&, t] {
                int id = 1 + t;
                while (!stop) {
                    const User byPin = model.getByPin(QStringLiteral("P%1").arg(id));
                    const User byId = model.getById(id);
                    if (byPin.id != id || byId.firstname != QStringLiteral("U%1").arg(id))
                        ++bad;
                    ++lookups;
                    id = id % 300 + 1;
                }
            });
        }
        for (int i = 0; i < 40; ++i)
            QVERIFY(settle(model.update()));
        stop = true;
        readerPool.waitForDone();
        QVERIFY(lookups > 0);
        QCOMPARE(bad.load(), 0);
        QCOMPARE(model.rowCount(), 300);
    }
};

VX4_REGISTER_TEST(TestEntityModel)
#include "tst_entitymodel.moc"
