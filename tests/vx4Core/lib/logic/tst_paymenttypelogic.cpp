#include "logic/departmentlogic.h"
#include "logic/paymenttypelogic.h"
#include "logic/tablelogic.h"
#include "testrunner.h"
#include "viewlogicdb.h"

#include <QtTest>

// Payment types, departments and restaurant tables.
class TestPaymentTypeLogic : public QObject
{
    Q_OBJECT

private slots:
    void activeLiveTypesAsMapAndList()
    {
        ViewLogicDb db;
        QVERIFY(db.insert("payment_type", {{"id", 5}, {"is_active", 1}, {"name", "Карта"}}));
        QVERIFY(db.insert("payment_type", {{"id", 2}, {"is_active", 1}}));
        QVERIFY(db.insert("payment_type", {{"id", 9}, {"is_active", 1}}));
        QVERIFY(db.insert("payment_type", {{"id", 3}, {"is_active", 0}}));
        QVERIFY(db.insert("payment_type", {{"id", 4}, {"is_active", 1}, {"deleted_at", 1}}));
        QVERIFY(db.insert("payment_type", {{"id", 6}, {"is_active", 1}, {"type", "card"}}));

        const PaymentTypeLogic logic(0);
        const QMap<int, PaymentType> byId = logic.paymentTypes().result();
        QCOMPARE(byId.keys(), QList<int>({2, 5, 6, 9}));
        QCOMPARE(byId.value(5).name, QStringLiteral("Карта"));
        QList<int> listed;
        for (const PaymentType &type : logic.types().result())
            listed << type.id;
        std::sort(listed.begin(), listed.end());
        QCOMPARE(listed, byId.keys());

        // Inactive ones of the type count, deleted ones do not.
        QList<int> cash = logic.paymentTypesId(QStringLiteral("cash")).result();
        std::sort(cash.begin(), cash.end());
        QCOMPARE(cash, QList<int>({2, 3, 5, 9}));
        QVERIFY(logic.paymentTypesId(QStringLiteral("cash' OR '1'='1")).result().isEmpty());
        QVERIFY(logic.paymentTypesId(QString()).result().isEmpty());
    }

    void liveDepartments()
    {
        ViewLogicDb db;
        QVERIFY(db.insert("department", {{"id", 1}, {"name", "Бар"}, {"deleted_at", 3}}));
        QVERIFY(DepartmentLogic(0).departments().result().isEmpty());
        QVERIFY(db.insert("department", {{"id", 2}, {"name", "Кухня"}, {"color", "#fff"}}));
        const QList<Department> departments = DepartmentLogic(0).departments().result();
        QCOMPARE(departments.size(), 1);
        QCOMPARE(departments[0].name, QStringLiteral("Кухня"));
    }

    void tableByUuidFindsDeletedOnes()
    {
        ViewLogicDb db;
        QVERIFY(db.insert("table", {{"id", 3}, {"uuid", "t3"}, {"name", "Окно"}, {"width", 2.5}, {"deleted_at", 4}}));
        const Table table = TableLogic(QStringLiteral("t3")).tableLogic().result();
        QVERIFY(table.isValid());
        QCOMPARE(table.name, QStringLiteral("Окно"));
        QCOMPARE(table.width, 2.5);
        QVERIFY(!TableLogic(QStringLiteral("t4")).tableLogic().result().isValid());
        QVERIFY(!TableLogic(QString()).tableLogic().result().isValid());
    }
};

VX4_REGISTER_TEST(TestPaymentTypeLogic)
#include "tst_paymenttypelogic.moc"
