#include "flows/flowargs.h"
#include "flows/flowresult.h"
#include "shared/exceptions.h"
#include "testrunner.h"

#include <QJsonDocument>
#include <QtTest>

// The result convention callers rely on, and the argument readers' typing.
class TestFlowResult : public QObject
{
    Q_OBJECT

private slots:
    void failureDetection_data()
    {
        QTest::addColumn<QList<QJSValue>>("values");
        QTest::addColumn<bool>("failure");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::newRow("empty list is success") << QList<QJSValue>() << false << "" << "";
        QTest::newRow("[false] is success") << QList<QJSValue>{QJSValue(false)} << false << "false" << "";
        QTest::newRow("null first value is success")
            << QList<QJSValue>{QJSValue(QJSValue::NullValue), QJSValue(QStringLiteral("x"))} << false
            << "null" << "x";
        QTest::newRow("empty message is success")
            << QList<QJSValue>{QJSValue(QString()), QJSValue(QStringLiteral("d"))} << false << ""
            << "d";
        QTest::newRow("zero is success") << QList<QJSValue>{QJSValue(0)} << false << "0" << "";
        QTest::newRow("message and description fail")
            << QList<QJSValue>{QJSValue(QStringLiteral("Невозможно создать!")),
                               QJSValue(QStringLiteral("Смена закрыта"))}
            << true << "Невозможно создать!" << "Смена закрыта";
        QTest::newRow("message alone fails")
            << QList<QJSValue>{QJSValue(QStringLiteral("Заказ не найден"))} << true
            << "Заказ не найден" << "";
        QTest::newRow("[true] fails") << QList<QJSValue>{QJSValue(true)} << true << "true" << "";
        QTest::newRow("[false, warnings] is success")
            << QList<QJSValue>{QJSValue(false), QJSValue(QStringLiteral("line"))} << false << "false"
            << "line";
    }
    void failureDetection()
    {
        QFETCH(QList<QJSValue>, values);
        QFETCH(bool, failure);
        QFETCH(QString, first);
        QFETCH(QString, second);
        const FlowResult result(values);
        QCOMPARE(result.isFailure(), failure);
        QCOMPARE(result.first(), first);
        QCOMPARE(result.second(), second);
    }

    void travelsAsMetaType()
    {
        QVERIFY(QMetaType::fromName("FlowResult").isValid());
        const QVariant carried = QVariant::fromValue(FlowResult::failure("m", "d"));
        QCOMPARE(carried.value<FlowResult>().second(), QStringLiteral("d"));
    }

    void readersTakeOnlyFittingTypes_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("integer");
        QTest::addColumn<double>("number");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("boolean");
        QTest::newRow("fitting values are taken")
            << QByteArray(R"({"v": 7})") << 7 << 7.0 << "dflt" << false;
        QTest::newRow("fraction is no integer")
            << QByteArray(R"({"v": 2.5})") << -1 << 2.5 << "dflt" << false;
        QTest::newRow("whole double is an integer")
            << QByteArray(R"({"v": 3.0})") << 3 << 3.0 << "dflt" << false;
        QTest::newRow("number text is no number")
            << QByteArray(R"({"v": "5"})") << -1 << -1.0 << "5" << false;
        QTest::newRow("boolean is no number")
            << QByteArray(R"({"v": true})") << -1 << -1.0 << "dflt" << true;
        QTest::newRow("integer out of int range")
            << QByteArray(R"({"v": 3000000000})") << -1 << 3e9 << "dflt" << false;
        QTest::newRow("null takes defaults") << QByteArray(R"({"v": null})") << -1 << -1.0 << "dflt"
                                             << false;
        QTest::newRow("missing key takes defaults") << QByteArray("{}") << -1 << -1.0 << "dflt" << false;
        QTest::newRow("number is no boolean") << QByteArray(R"({"v": 1})") << 1 << 1.0 << "dflt" << false;
    }
    void readersTakeOnlyFittingTypes()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, integer);
        QFETCH(double, number);
        QFETCH(QString, text);
        QFETCH(bool, boolean);
        const FlowArgs args(QJsonDocument::fromJson(json).object());
        const QString v = QStringLiteral("v");
        QCOMPARE(args.integer(v, -1), integer);
        QCOMPARE(args.number(v, -1.0), number);
        QCOMPARE(args.text(v, QStringLiteral("dflt")), text);
        QCOMPARE(args.boolean(v), boolean);
    }

    void integer64TakesSecondsBeyondInt()
    {
        const FlowArgs args(QJsonDocument::fromJson(R"({"at": 4102444800, "f": 1.5})").object());
        QCOMPARE(args.integer64(QStringLiteral("at")), Q_INT64_C(4102444800));
        QCOMPARE(args.integer64(QStringLiteral("f"), 9), Q_INT64_C(9));
    }

    void uuidArguments_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("refused");
        const QString id = QStringLiteral("5f0c2a8e-1b7d-4c1e-9a3f-0d6b2e4c8a10");
        QTest::newRow("uuid without braces") << QJsonValue(id) << id << false;
        QTest::newRow("upper-case digits") << QJsonValue(id.toUpper()) << id.toUpper() << false;
        QTest::newRow("missing is empty") << QJsonValue(QJsonValue::Undefined) << "" << false;
        QTest::newRow("empty text is empty") << QJsonValue(QString()) << "" << false;
        QTest::newRow("number is empty") << QJsonValue(12) << "" << false;
        QTest::newRow("SQL text refused") << QJsonValue(QStringLiteral("x' OR '1'='1")) << "" << true;
        QTest::newRow("braces refused") << QJsonValue("{" + id + "}") << "" << true;
        QTest::newRow("trailing text refused") << QJsonValue(id + "'") << "" << true;
        QTest::newRow("line break refused") << QJsonValue(id + "\n") << "" << true;
        // Other terminals and demo data use ids of the same alphabet.
        QTest::newRow("demo id") << QJsonValue("demo-table-uuid-1") << "demo-table-uuid-1" << false;
        QTest::newRow("underscore id") << QJsonValue("tap_02") << "tap_02" << false;
        QTest::newRow("64 characters") << QJsonValue(QString(64, 'a')) << QString(64, 'a') << false;
        QTest::newRow("65 characters refused") << QJsonValue(QString(65, 'a')) << "" << true;
        QTest::newRow("dot refused") << QJsonValue("a.b") << "" << true;
        QTest::newRow("space refused") << QJsonValue("a b") << "" << true;
        QTest::newRow("non-Latin letter refused") << QJsonValue(QStringLiteral("стол-1")) << "" << true;
    }
    void uuidArguments()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QString, expected);
        QFETCH(bool, refused);
        QJsonObject json;
        if (!value.isUndefined())
            json.insert(QStringLiteral("order_uuid"), value);
        const FlowArgs args(json);
        try {
            QCOMPARE(args.uuid(QStringLiteral("order_uuid")), expected);
            QVERIFY(!refused);
        } catch (const TextException &e) {
            QVERIFY(refused);
            QCOMPARE(e.message(), QStringLiteral("Неверный идентификатор"));
            QCOMPARE(e.description(), QStringLiteral("order_uuid"));
        }
    }
};

VX4_REGISTER_TEST(TestFlowResult)
#include "tst_flowresult.moc"
