#include "appcore/appcore.h"
#include "appcore/appenv.h"
#include "appcore/appservices.h"
#include "flows/flowcommandsfactory.h"
#include "flows/flowfactory.h"
#include "flows/flowresult.h"
#include "flows/iflowcommand.h"
#include "flows/unknownflow.h"
#include "flows/unknownflowcommand.h"
#include "logcapture.h"
#include "pointdbfixture.h"
#include "probeflow.h"
#include "testrunner.h"

#include <QtTest>
#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>

namespace {
// Every flow the core registers, by key, with the class the key creates.
const QList<QPair<QString, QString>> &coreFlowTable()
{
    static const QList<QPair<QString, QString>> table = {
        {"order_status", "OrderStatusFlow"},
        {"receipt_item_status", "ReceiptItemStatusFlow"},
        {"hard_remove_order", "HardRemoveOrderFlow"},
        {"change_delivery_order_status_flow", "ChangeDeliveryOrderStatusFlow"},
        {"change_stop_list_menu_flow", "ChangeStoplistMenuFlow"},
        {"change_favorite_menu_flow", "ChangeFavoriteMenuFlow"},
        {"remove_db", "RemoveDbFlow"},
        {"reset_selected_order", "ResetSelectedOrderFlow"},
        {"change_parameters_order_flow", "ChangeParametersOrderFlow"},
        {"select_order", "SelectOrderFlow"},
        {"remove_order", "RemoveOrderFlow"},
        {"create_order", "CreateOrderFlow"},
        {"clear_order", "ClearOrderFlow"},
        {"undo_discount_item", "UndoDiscountItemFlow"},
        {"change_discount_receipt", "DiscountReceiptFlow"},
        {"change_discount_receipt_item", "ReadyDiscountItemFlow"},
        {"undo_discount_receipt", "UndoDiscountReceiptFlow"},
        {"change_free_discount_receipt", "FreeDiscountReceiptFlow"},
        {"change_free_discount_receipt_item", "FreeDiscountItemFlow"},
        {"change_receipt_item_recipe", "ReceiptItemRecipeFlow"},
        {"change_free_price_item", "FreePriceItemFlow"},
        {"up_receipt_item_qty", "UpReceiptItemQtyFlow"},
        {"down_receipt_item_qty", "DownReceiptItemQtyFlow"},
        {"create_receipt_item", "CreateReceiptItemFlow"},
        {"change_receipt_item_comment", "ReceiptItemCommentFlow"},
        {"change_receipt_item_bulk_qty", "ReceiptItemBulkQtyFlow"},
        {"auth_domain", "AuthDomainFlow"},
        {"auth_qr", "AuthQRFlow"},
        {"auth_pin_code", "AuthPinCodeFlow"},
        {"init_user_flow", "InitUserFlow"},
        {"logout_user", "LogoutUserFlow"},
        {"open_shift", "OpenGeneralShiftFlow"},
        {"close_shift", "CloseGeneralShiftFlow"},
        {"open_personal_shift", "OpenPersonalShiftFlow"},
        {"close_personal_shift", "ClosePersonalShiftFlow"},
        {"create_client", "CreateClientFlow"},
        {"booking_table_flow", "BookingTableFlow"},
        {"delete_booking_table_flow", "DeleteBookingTableFlow"},
        {"open_order_booking_flow", "OpenOrderBookingFlow"},
        {"booking_advance_flow", "BookingAdvanceFlow"},
        {"create_keg_flow", "CreateKegFlow"},
        {"edit_keg_flow", "EditKegFlow"},
        {"delete_keg_flow", "DeleteKegFlow"},
        {"attach_keg_flow", "AttachKegFlow"},
        {"detach_keg_flow", "DetachKegFlow"},
        {"spill_keg_flow", "SpillKegFlow"},
        {"save_warehouse_api_flow", "SaveWarehouseApiFlow"},
        {"remove_warehouse_api_flow", "RemoveWarehouseApiFlow"},
    };
    return table;
}

// The class name of a created object, as written in the source.
template<typename T>
QString className(const T &object)
{
    int status = 0;
    char *name = abi::__cxa_demangle(typeid(object).name(), nullptr, nullptr, &status);
    const QString text = status == 0 ? QString::fromLatin1(name) : QString();
    std::free(name);
    return text;
}
}

// Flows and commands created by key through their registries.
class TestFlowFactory : public QObject
{
    Q_OBJECT
    AppServices m_services;

private slots:
    void unknownKeyWarnsAndYieldsUnknownAction_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("empty key") << "";
        QTest::newRow("other letter case") << "PROBE_FLOW";
        QTest::newRow("trailing blank") << "probe_flow ";
        QTest::newRow("command type is no flow key") << "PromotionReplenishmentCommand";
        QTest::newRow("quote in key") << "a\"b";
    }
    void unknownKeyWarnsAndYieldsUnknownAction()
    {
        QFETCH(QString, key);
        PointDbFixture fixture(PointDbFixture::Empty); // UnknownFlow must not need one
        AppEnv env;
        LogCapture capture;
        std::unique_ptr<IFlow> flow(FlowFactory::create(key, &env, m_services, {}));
        QVERIFY(dynamic_cast<UnknownFlow *>(flow.get()));

        const QList<LogCapture::Line> lines = capture.lines();
        QCOMPARE(lines.size(), 1);
        QString quoted;
        QDebug(&quoted) << key;
        QCOMPARE(lines[0].message,
                 "[FLOW][FACTORY] status=error reason=unknown-flow-type name=" + quoted.trimmed());
        QCOMPARE(lines[0].function, QByteArray("FlowFactory::create"));
        QCOMPARE(lines[0].level, 2);

        QFuture<QList<QJSValue>> result = flow->run();
        QVERIFY(result.isFinished());
        const FlowResult values(result.result());
        QCOMPARE(values.values().size(), 1);
        QCOMPARE(values.first(), QStringLiteral("Неизвестное действие"));
        QVERIFY(values.isFailure());
    }

    void registeredFlowIsCreatedByKeyAndRunsOnThePool()
    {
        PointDbFixture fixture(PointDbFixture::Empty, {ProbeFlow::itemTable()});
        AppEnv env;
        LogCapture capture;
        std::unique_ptr<IFlow> flow(FlowFactory::create(
            QStringLiteral("probe_flow"), &env, m_services, {{"name", "first"}}));
        QVERIFY(dynamic_cast<ProbeFlow *>(flow.get()));
        QCOMPARE(flow->name(), QStringLiteral("probe_flow"));
        QVERIFY(capture.messages(QStringLiteral("[FLOW][FACTORY]")).isEmpty());

        QFuture<QList<QJSValue>> result = flow->run();
        QVERIFY(awaitFuture(result));
        QVERIFY(!FlowResult(result.result()).isFailure());
        QSqlQuery row(fixture.db());
        QVERIFY(row.exec(QStringLiteral("SELECT name, on_gui, conn FROM item")) && row.next());
        QCOMPARE(row.value(0).toString(), QStringLiteral("first"));
        QCOMPARE(row.value(1).toInt(), 0);
        QVERIFY(row.value(2).toString() != QLatin1String(QSqlDatabase::defaultConnection));
    }

    // The command registrar lives only in the core library.
    void libraryRegistrarIsFoundFromTheTestProgram()
    {
        QVERIFY(FlowCommandsFactory::registry().value(QStringLiteral("PromotionReplenishmentCommand")));
        LogCapture capture;
        const QJsonObject args{{"receiptUuid", "r"}, {"orderUuid", "o"}, {"clientUuid", "c"}};
        std::unique_ptr<IFlowCommand> command(FlowCommandsFactory::create(
            QStringLiteral("PromotionReplenishmentCommand"), nullptr, m_services, args,
            QStringLiteral("pay_flow"), QStringLiteral("e1")));
        QVERIFY(!dynamic_cast<UnknownFlowCommand *>(command.get()));
        QCOMPARE(command->name(), QStringLiteral("PromotionReplenishmentCommand"));
        QCOMPARE(command->flowName(), QStringLiteral("pay_flow"));
        QCOMPARE(command->entityUuid(), QStringLiteral("e1"));
        QVERIFY(capture.lines().isEmpty());
    }

    // Each key of the core creates its own class; the flow registry holds the
    // core's keys and nothing else (but this program's own probe), the command
    // registry its one command.
    void everyCoreKeyCreatesItsClass_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        for (const auto &[key, cls] : coreFlowTable())
            QTest::newRow(qPrintable(key)) << key << cls;
    }
    void everyCoreKeyCreatesItsClass()
    {
        QFETCH(QString, key);
        QFETCH(QString, expected);
        PointDbFixture fixture(PointDbFixture::Migrated);
        AppEnv env;
        QVERIFY2(FlowFactory::registry().contains(key), "not registered");
        std::unique_ptr<IFlow> flow(FlowFactory::create(key, &env, m_services, {}));
        QCOMPARE(className(*flow), expected);
    }

    void registriesHoldExactlyTheCoresKeys()
    {
        QStringList expected;
        for (const auto &[key, cls] : coreFlowTable())
            expected << key;
        expected << QStringLiteral("probe_flow"); // this test program's own
        expected.sort();
        QStringList keys = FlowFactory::registry().keys();
        keys.sort();
        QCOMPARE(keys, expected);
        for (const FlowCreator &creator : std::as_const(FlowFactory::registry()))
            QVERIFY(bool(creator));

        QCOMPARE(FlowCommandsFactory::registry().keys(),
                 QStringList{QStringLiteral("PromotionReplenishmentCommand")});
        std::unique_ptr<IFlowCommand> command(FlowCommandsFactory::create(
            QStringLiteral("PromotionReplenishmentCommand"), nullptr, m_services, {}, QString(),
            QString()));
        QCOMPARE(className(*command), QStringLiteral("PromotionReplenishmentCommand"));
    }

    // Peers may run only what the registry knows.
    void remoteAllowListNamesOnlyRegisteredKeys()
    {
        for (const QString &key : AppCore::remoteFlowAllowList())
            QVERIFY2(FlowFactory::registry().contains(key), qPrintable(key));
    }

    void unknownCommandTypeWarnsAndYieldsDoNothingCommand()
    {
        LogCapture capture;
        std::unique_ptr<IFlowCommand> command(FlowCommandsFactory::create(
            QStringLiteral("create_order"), nullptr, m_services, {{"a", 1}}, QStringLiteral("pay"),
            QStringLiteral("u1")));
        QVERIFY(dynamic_cast<UnknownFlowCommand *>(command.get()));
        QCOMPARE(command->name(), QStringLiteral("UnknowFlowCommand"));
        const QList<LogCapture::Line> lines = capture.lines();
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines[0].message,
                 QStringLiteral("unknown command type \"create_order\" QJsonObject({\"a\":1}) \"pay\" \"u1\""));
        QCOMPARE(lines[0].function, QByteArray("FlowCommandsFactory::create"));
        QCOMPARE(lines[0].level, 2);
        QVERIFY(command->templateRun().isFinished());
        QVERIFY(command->templateRun().result().isEmpty());
        QVERIFY(command->templateDown().result().isEmpty());
    }
};

VX4_REGISTER_TEST(TestFlowFactory)
#include "tst_flowfactory.moc"
