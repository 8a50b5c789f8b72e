#include "constants/devicesearchports.h"
#include "constants/goodsconstants.h"
#include "constants/orderconstants.h"
#include "constants/peerdiscoverytag.h"
#include "constants/receiptconstants.h"
#include "constants/receiptitemconstants.h"
#include "constants/shiftconstants.h"
#include "constants/taskconstants.h"
#include "entities/barcode.h"
#include "entities/chzlog.h"
#include "entities/client.h"
#include "entities/department.h"
#include "entities/discount.h"
#include "entities/discountstep.h"
#include "entities/financecategory.h"
#include "entities/hall.h"
#include "entities/keg.h"
#include "entities/kegaction.h"
#include "entities/kktpaymentobject.h"
#include "entities/kkttask.h"
#include "entities/kkttaskraw.h"
#include "entities/legalentity.h"
#include "entities/maxlog.h"
#include "entities/menu.h"
#include "entities/menucategories.h"
#include "entities/menugrouprule.h"
#include "entities/nomenclature.h"
#include "entities/nplusonetoclient.h"
#include "entities/order.h"
#include "entities/orderdelivery.h"
#include "entities/orderstatus.h"
#include "entities/paymenttype.h"
#include "entities/printertask.h"
#include "entities/promoimage.h"
#include "entities/receipt.h"
#include "entities/receiptfiscal.h"
#include "entities/receiptitem.h"
#include "entities/receiptitemrecipechange.h"
#include "entities/receiptitemstatusat.h"
#include "entities/receiptmanual.h"
#include "entities/receiptmanualitem.h"
#include "entities/receiptpayment.h"
#include "entities/recipe.h"
#include "entities/recipechange.h"
#include "entities/recipechangeto.h"
#include "entities/recipeitem.h"
#include "entities/shift.h"
#include "entities/shiftamount.h"
#include "entities/shifttransaction.h"
#include "entities/table.h"
#include "entities/tablebooking.h"
#include "entities/tablebookingtotable.h"
#include "entities/tap.h"
#include "entities/user.h"
#include "entities/warehousewriteoffreason.h"
#include "testrunner.h"

#include <QtTest>

namespace {
template<typename T>
QString tableNameOf()
{
    const T record;
    // Every record's tableName() is its constant.
    return record.tableName() == T::TABLE_NAME ? T::TABLE_NAME : QStringLiteral("<differs>");
}
}

// The texts other terminals and the server store and compare: each constant
// against the value it must carry.
class TestConstants : public QObject
{
    Q_OBJECT
private slots:
    void wireTexts_data()
    {
        QTest::addColumn<QString>("constant");
        QTest::addColumn<QString>("text");
        const auto row = [](const char *name, const QString &constant, const char *text) {
            QTest::newRow(name) << constant << QString::fromLatin1(text);
        };
#define ROW(constant, text) row(#constant, constant, text)
        ROW(ReceiptItemStatus::PENDING, "pending");
        ROW(ReceiptItemStatus::PREPARING, "preparing");
        ROW(ReceiptItemStatus::READY, "ready");
        for (const QString *group : {&RrCheckStatus::PENDING, &LmChzCheckStatus::PENDING,
                                     &OismCheckStatus::PENDING, &EgaisCheckStatus::PENDING,
                                     &TsPiotCheckStatus::PENDING})
            row("check pending", *group, "pending");
        ROW(RrCheckStatus::SUCCESS, "success");
        ROW(RrCheckStatus::BLOCKED, "blocked");
        ROW(RrCheckStatus::ERROR, "error");
        ROW(RrCheckStatus::CANCEL, "cancel");
        ROW(LmChzCheckStatus::SUCCESS, "success");
        ROW(LmChzCheckStatus::BLOCKED, "blocked");
        ROW(LmChzCheckStatus::ERROR, "error");
        ROW(LmChzCheckStatus::CANCEL, "cancel");
        ROW(OismCheckStatus::SUCCESS, "success");
        ROW(OismCheckStatus::BLOCKED, "blocked");
        ROW(OismCheckStatus::DECISION, "decision");
        ROW(OismCheckStatus::ERROR, "error");
        ROW(OismCheckStatus::CANCEL, "cancel");
        ROW(EgaisCheckStatus::SUCCESS, "success");
        ROW(EgaisCheckStatus::BLOCKED, "blocked");
        ROW(EgaisCheckStatus::ERROR, "error");
        ROW(TsPiotCheckStatus::SUCCESS, "success");
        ROW(TsPiotCheckStatus::BLOCKED, "blocked");
        ROW(TsPiotCheckStatus::ERROR, "error");
        ROW(TsPiotCheckStatus::CANCEL, "cancel");

        ROW(KktTaskType::ADD_ITEM, "add_item");
        ROW(KktTaskType::CHANGE_ITEM, "change_item");
        ROW(KktTaskType::DELETE_ITEM, "delete_item");
        ROW(KktTaskType::CLOSE_ORDER, "close_order");
        ROW(KktTaskType::DELETE_ORDER, "delete_order");
        ROW(KktTaskType::RETURN_ORDER, "return_order");
        ROW(KktTaskStatus::NEW, "new");
        ROW(KktTaskStatus::IN_PROGRESS, "in_progress");
        ROW(KktTaskStatus::DONE, "done");
        ROW(KktTaskStatus::ERROR, "error");
        ROW(KktTaskStatus::INTERRUPTED, "interrupted");
        ROW(KktTaskStatus::CANCELED, "canceled");
        ROW(PrinterTaskStatus::NEW, "new");
        ROW(PrinterTaskStatus::IN_PROGRESS, "in_progress");
        ROW(PrinterTaskStatus::DONE, "done");
        ROW(PrinterTaskStatus::ERROR, "error");
        ROW(PrinterTaskStatus::INTERRUPTED, "interrupted");
        ROW(PrinterTaskStatus::CANCELED, "canceled");

        ROW(ReceiptType::FULL, "full");
        ROW(ReceiptType::RETURN, "return");
        ROW(ReceiptType::ADVANCE, "advance");
        ROW(ReceiptType::PRE_PAYMENT, "pre_payment");
        ROW(ReceiptFiscalType::SELL, "sell");
        ROW(ReceiptFiscalType::BUY, "buy");
        ROW(ReceiptFiscalType::SELL_RETURN, "sellReturn");
        ROW(ReceiptFiscalType::BUY_RETURN, "buyReturn");
        ROW(ReceiptFiscalType::SELL_CORRECTION, "sellCorrection");
        ROW(ReceiptFiscalType::BUY_CORRECTION, "buyCorrection");
        ROW(ReceiptFiscalType::SELL_RETURN_CORRECTION, "sellReturnCorrection");
        ROW(ReceiptFiscalType::BUY_RETURN_CORRECTION, "buyReturnCorrection");
        ROW(ShiftTransactionType::EXPENSE, "expense");
        ROW(ShiftTransactionType::REPLENISHMENT, "replenishment");
        ROW(ShiftTransactionType::CASH_IN_TRANSIT, "cash-in-transit");
        ROW(ReceiptManualType::SELL, "sell");
        ROW(ReceiptManualType::SELL_RETURN, "sell_return");
        ROW(ReceiptManualType::BUY, "buy");
        ROW(ReceiptManualType::BUY_RETURN, "buy_return");
        ROW(ReceiptManualType::SELL_CORRECTION, "sell_correction");
        ROW(ReceiptManualType::BUY_CORRECTION, "buy_correction");

        ROW(DiscountType::SIMPLE, "simple");
        ROW(DiscountType::CLIENT_SIMPLE, "client_simple");
        ROW(DiscountType::CLIENT_BONUS, "client_bonus");
        ROW(DiscountType::N_PLUS_ONE, "n_plus_one");
        ROW(SaleSpecification::LIGHT_ALCOHOL, "light_alcohol");
        ROW(SaleSpecification::STRONG_ALCOHOL, "strong_alcohol");
        ROW(SaleSpecification::KEG_NON_ALCOHOL, "keg_non_alcohol");
        ROW(SaleSpecification::KEG_ALCOHOL, "keg_alcohol");
        ROW(SaleSpecification::CIGARETTE, "cigarette");
        ROW(SaleSpecification::SIMPLE, "simple");
        ROW(NomenclatureType::RECIPE, "recipe");
        ROW(NomenclatureType::PRODUCT, "product");
        ROW(KegActionType::ATTACH, "attach");
        ROW(KegActionType::DETACH, "detach");
        ROW(KegActionType::SALE, "sale");
        ROW(KegActionType::SPILL, "spill");

        ROW(OrderNumberingPolicy::SHIFT_WITH_DELETED, "shift_with_deleted");
        ROW(OrderNumberingPolicy::SHIFT_WITHOUT_DELETED, "shift_without_deleted");
        ROW(OrderNumberingPolicy::POINT_WITH_DELETED, "point_with_deleted");
        ROW(OrderNumberingPolicy::POINT_WITHOUT_DELETED, "point_without_deleted");
        ROW(OrderNumberingPolicy::LOOP_100_WITH_DELETED, "loop_100_with_deleted");
        ROW(OrderNumberingPolicy::LOOP_100_WITHOUT_DELETED, "loop_100_without_deleted");
        ROW(OrderDefault::LOCAL, "local");
        ROW(OrderDefault::SELF, "self");
        ROW(OrderDefault::CREATED, "created");
        ROW(EntityKind::NON_ENTITY, "non_entity");
        ROW(EntityKind::MENU, "menu");
        ROW(EntityKind::MENU_CATEGORY, "menu_category");
        ROW(EntityKind::RECEIPT, "receipt");
        ROW(EntityKind::RECEIPT_ITEM, "receipt_item");
        ROW(CalculationMode::DATABASE, "database");
        ROW(CalculationMode::CALCULATION, "calculation");
        ROW(CalculationMode::LIST, "list");
        ROW(CalculationMode::UNKNOWN, "unknown");
        ROW(CalculationMode::ONE_THREAD, "oneThread");
        ROW(CalculationMode::MANY_THREAD, "manyThread");

        ROW(Shift::GENERAL, "general");
        ROW(Shift::PERSONAL, "personal");
        ROW(ShiftAmountType::CREATED, "created");
        ROW(ShiftAmountType::CLOSED, "closed");

        ROW(tableNameOf<Order>(), "order");
        ROW(tableNameOf<OrderStatus>(), "order_status");
        ROW(tableNameOf<Receipt>(), "receipt");
        ROW(tableNameOf<ReceiptItem>(), "receipt_item");
        ROW(tableNameOf<ReceiptItemRecipeChange>(), "receipt_item_recipe_change");
        ROW(tableNameOf<ReceiptItemStatusAt>(), "receipt_item_status_at");
        ROW(tableNameOf<ReceiptPayment>(), "receipt_payment");
        ROW(tableNameOf<ReceiptFiscal>(), "receipt_fiscal");
        ROW(tableNameOf<Shift>(), "shift");
        ROW(tableNameOf<ShiftAmount>(), "shift_amount");
        ROW(tableNameOf<ShiftTransaction>(), "shift_transaction");
        ROW(tableNameOf<Menu>(), "menu");
        ROW(tableNameOf<MenuGroupRule>(), "menu_group_rule");
        ROW(tableNameOf<Discount>(), "discount");
        ROW(tableNameOf<NPlusOneToClient>(), "n_plus_one_to_client");
        ROW(tableNameOf<Client>(), "client");
        ROW(tableNameOf<User>(), "user_general");
        ROW(tableNameOf<Hall>(), "hall");
        ROW(tableNameOf<Table>(), "table");
        ROW(tableNameOf<TableBooking>(), "table_booking");
        ROW(tableNameOf<TableBookingToTable>(), "table_booking_to_table");
        ROW(tableNameOf<Keg>(), "keg");
        ROW(tableNameOf<KegAction>(), "keg_action");
        ROW(tableNameOf<Tap>(), "tap");
        ROW(tableNameOf<KktTask>(), "kkt_task");
        ROW(tableNameOf<KktTaskRaw>(), "kkt_task_raw");
        ROW(tableNameOf<PrinterTask>(), "printer_task");
        ROW(tableNameOf<ChzLog>(), "chz_logs");
        ROW(tableNameOf<MaxLog>(), "max_logs");
        ROW(tableNameOf<WarehouseWriteoffReason>(), "warehouse_writeoff_reason");
        ROW(tableNameOf<ReceiptManual>(), "receipt_manual");
        ROW(tableNameOf<ReceiptManualItem>(), "receipt_manual_item");
        ROW(tableNameOf<LegalEntity>(), "legal_entity");
        ROW(tableNameOf<OrderDelivery>(), "order_delivery");
        ROW(tableNameOf<PaymentType>(), "payment_type");
        ROW(tableNameOf<FinanceCategory>(), "finance_category");
        ROW(tableNameOf<Department>(), "department");
        ROW(tableNameOf<MenuCategories>(), "menu_category");
        ROW(tableNameOf<Nomenclature>(), "nomenclature");
        ROW(tableNameOf<KktPaymentObject>(), "kkt_payment_object");
        ROW(tableNameOf<Barcode>(), "barcode");
        ROW(tableNameOf<DiscountStep>(), "discount_step");
        ROW(tableNameOf<PromoImage>(), "promo_image");
        ROW(tableNameOf<Recipe>(), "recipe");
        ROW(tableNameOf<RecipeItem>(), "recipe_item");
        ROW(tableNameOf<RecipeChange>(), "recipe_change");
        ROW(tableNameOf<RecipeChangeTo>(), "recipe_change_to");
#undef ROW
    }
    void wireTexts()
    {
        QFETCH(QString, constant);
        QFETCH(QString, text);
        QCOMPARE(constant, text);
    }

    void groupsAreSeparateObjects()
    {
        // Equal texts, one object per group: a column is kept to its group.
        QVERIFY(&RrCheckStatus::PENDING != &ReceiptItemStatus::PENDING);
        QVERIFY(&KktTaskStatus::NEW != &PrinterTaskStatus::NEW);
        QVERIFY(&DiscountType::SIMPLE != &SaleSpecification::SIMPLE);
        QVERIFY(&ShiftAmountType::CREATED != &OrderDefault::CREATED);
        QVERIFY(QStringLiteral("Ready") != ReceiptItemStatus::READY);
    }

    void devicePortsAndDiscoveryTags()
    {
        QCOMPARE(DeviceSearchPorts::KKT, (QList<int>{5555, 555, 4778}));
        QCOMPARE(DeviceSearchPorts::PRINTER, (QList<int>{9100, 6001}));
        QVERIFY(DeviceSearchPorts::SCALES.isEmpty());
        QCOMPARE(DeviceSearchPorts::ACQUIRING, (QList<int>{8888, 4001}));
        QCOMPARE(PeerDiscoveryTag::VQPEER, QByteArray("VQPEER:"));
        QCOMPARE(PeerDiscoveryTag::VQPEER_ACK, QByteArray("VQPEER-ACK:"));
        QVERIFY(!QByteArray("VQPEER-ACK:4000").startsWith(PeerDiscoveryTag::VQPEER));
    }

    void taskListsCrossQueuedSignals()
    {
        QVERIFY(QMetaType::fromName("KktTask").isValid());
        QVERIFY(QMetaType::fromName("QList<PrinterTask>").isValid());
    }
};

VX4_REGISTER_TEST(TestConstants)
#include "tst_constants.moc"
