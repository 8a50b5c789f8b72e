#include "logic/logicservice.h"
#include "orderlogicdb.h"
#include "testrunner.h"

#include "shared/exceptions.h"

#include "constants/receiptconstants.h"

#include <QtTest>
#include <functional>

Q_DECLARE_METATYPE(std::function<void()>)

// Runs every query of orders, receipts, items, shifts, menu, clients, statuses,
// taps and kegs once on an empty migrated point.db: a statement SQLite cannot
// prepare against the real schema fails here.
class TestStatements11 : public QObject
{
    Q_OBJECT

private slots:
    void everyStatementPrepares_data()
    {
        QTest::addColumn<std::function<void()>>("call");
        const QString uuid = QStringLiteral("u");
        const QList<QString> types{ReceiptType::FULL, ReceiptType::ADVANCE};
        const OrderLogic order(uuid);
        const ReceiptLogic receipt(uuid);
        const ReceiptItemLogic item(uuid);
        const ShiftLogic shift(uuid);
        const MenuLogic menu(1);
        const ClientLogic client(uuid);
        const OrderStatusLogic status(QStringLiteral("created"));
        const TapLogic tap(QStringLiteral("1"));
        const KegLogic keg(uuid);

        auto row = [](const char *name, auto call) {
            QTest::newRow(name) << std::function<void()>([call] { call().result(); });
        };
        row("OrderLogic::order", [=] { return order.order(); });
        row("OrderLogic::delivery", [=] { return order.delivery(); });
        row("OrderLogic::tableBooking", [=] { return order.tableBooking(); });
        row("OrderLogic::items(types)", [=] { return order.items(types); });
        row("OrderLogic::items(no types)", [=] { return order.items(QList<QString>{}); });
        row("OrderLogic::items(type)", [=] { return order.items(ReceiptType::FULL); });
        row("OrderLogic::items(type, paid)", [=] { return order.items(ReceiptType::FULL, true); });
        row("OrderLogic::itemsByMenuId", [=] { return order.itemsByMenuId(1, 0); });
        row("OrderLogic::notReturnItems", [=] { return order.notReturnItems(types); });
        row("OrderLogic::promoItems", [=] { return order.promoItems(); });
        row("OrderLogic::anyItemUuid", [=] { return order.anyItemUuid(1); });
        row("OrderLogic::anyReceiptUuid", [=] { return order.anyReceiptUuid(1); });
        row("OrderLogic::receiptItemCount", [=] { return order.receiptItemCount(); });
        row("OrderLogic::haveItemsForWork", [=] { return order.haveItemsForWork(); });
        row("OrderLogic::haveItemsInWork", [=] { return order.haveItemsInWork(); });
        row("OrderLogic::haveIsAgeRestrictedMenus", [=] { return order.haveIsAgeRestrictedMenus(); });
        row("OrderLogic::kegActions", [=] { return order.kegActions(); });
        row("OrderLogic::kegs", [=] { return order.kegs(); });
        row("OrderLogic::receiptItemRecipeChange", [=] { return order.receiptItemRecipeChange(); });
        row("OrderLogic::receipts(types)", [=] { return order.receipts(types); });
        row("OrderLogic::receipts(type)", [=] { return order.receipts(ReceiptType::FULL); });
        row("OrderLogic::currentReceipts", [=] { return order.currentReceipts(ReceiptType::FULL, false, true); });
        row("OrderLogic::receiptsWithoutShift", [=] { return order.receiptsWithoutShift(); });
        row("OrderLogic::lastReceipt(empty filters)", [=] { return order.lastReceipt(ReceiptType::RETURN, {}, {}); });
        row("OrderLogic::lastReceipt(filters)", [=] { return order.lastReceipt(ReceiptType::RETURN, uuid, QStringLiteral("osn")); });
        row("OrderLogic::isClosedOrder", [=] { return order.isClosedOrder(); });
        row("OrderLogic::receiptsFiscal", [=] { return order.receiptsFiscal(ReceiptType::FULL); });
        row("OrderLogic::listPayment(types)", [=] { return order.listPayment(types); });
        row("OrderLogic::listPayment(type)", [=] { return order.listPayment(ReceiptType::FULL); });
        row("OrderLogic::advanceOffsetAmount(empty filters)", [=] { return order.advanceOffsetAmount({}, {}, uuid); });
        row("OrderLogic::advanceOffsetAmount(filters)", [=] { return order.advanceOffsetAmount(uuid, QStringLiteral("osn"), uuid); });
        row("OrderLogic::advanceReceipts(empty filters)", [=] { return order.advanceReceipts({}, {}, 10); });
        row("OrderLogic::advanceReceipts(filters)", [=] { return order.advanceReceipts(uuid, QStringLiteral("osn"), 10); });

        row("ReceiptLogic::receipt", [=] { return receipt.receipt(); });
        row("ReceiptLogic::items", [=] { return receipt.items(); });
        row("ReceiptLogic::order", [=] { return receipt.order(); });
        row("ReceiptLogic::legalEntity", [=] { return receipt.legalEntity(); });
        row("ReceiptLogic::listPayment", [=] { return receipt.listPayment(); });
        row("ReceiptLogic::receiptFiscal", [=] { return receipt.receiptFiscal(); });
        row("ReceiptLogic::menus", [=] { return receipt.menus(); });
        row("ReceiptLogic::search", [=] { return receipt.search(uuid, uuid, QStringLiteral("osn")); });
        row("ReceiptLogic::countInWork", [=] { return receipt.countInWork(1); });
        row("ReceiptLogic::existItem", [=] { return receipt.existItem({uuid, uuid}); });
        row("ReceiptLogic::existItem(empty)", [=] { return receipt.existItem({}); });
        row("ReceiptLogic::groupsItems", [=] { return receipt.groupsItems(1, 2); });
        row("ReceiptLogic::hasBlockItems", [=] { return receipt.hasBlockItems(); });
        row("ReceiptLogic::needEgais", [=] { return receipt.needEgais(); });
        row("ReceiptLogic::prepaidAmount", [=] { return receipt.prepaidAmount(); });
        row("ReceiptLogic::returnedAmount", [=] { return receipt.returnedAmount(); });
        row("ReceiptLogic::totalItems", [=] { return receipt.totalItems(); });

        row("ReceiptItemLogic::item", [=] { return item.item(); });
        row("ReceiptItemLogic::byReturnItem", [=] { return item.byReturnItem(uuid); });
        row("ReceiptItemLogic::isContainsCode", [=] { return item.isContainsCode(uuid); });
        row("ReceiptItemLogic::itemsByDiscountParentUuids", [=] { return item.itemsByDiscountParentUuids({uuid}); });
        row("ReceiptItemLogic::kegAction", [=] { return item.kegAction(); });
        row("ReceiptItemLogic::listByUuids", [=] { return item.listByUuids({uuid, uuid}); });
        row("ReceiptItemLogic::nomenclatureId", [=] { return item.nomenclatureId(); });
        row("ReceiptItemLogic::receiptItemRecipeChanges", [=] { return item.receiptItemRecipeChanges(); });

        row("ShiftLogic::shift", [=] { return shift.shift(); });
        row("ShiftLogic::lastGeneral", [=] { return shift.lastGeneral(); });
        row("ShiftLogic::personalByUserId", [=] { return shift.personalByUserId(1); });
        row("ShiftLogic::personalShifts", [=] { return shift.personalShifts(); });
        row("ShiftLogic::orders", [=] { return shift.orders(); });
        row("ShiftLogic::receipts", [=] { return shift.receipts(); });
        row("ShiftLogic::maxOrderNumber(false, false)", [=] { return shift.maxOrderNumber(false, false); });
        row("ShiftLogic::maxOrderNumber(true, true)", [=] { return shift.maxOrderNumber(true, true); });
        row("ShiftLogic::nextGeneralShiftNumber", [=] { return shift.nextGeneralShiftNumber(); });
        row("ShiftLogic::nextPersonalShiftNumber", [=] { return shift.nextPersonalShiftNumber(1); });
        row("ShiftLogic::numberOrdersWithUnpaidReceipt", [=] { return shift.numberOrdersWithUnpaidReceipt(); });
        row("ShiftLogic::numberReceipt", [=] { return shift.numberReceipt(uuid); });
        row("ShiftLogic::numberUnpaidOrders", [=] { return shift.numberUnpaidOrders(); });
        row("ShiftLogic::previosOrder", [=] { return shift.previosOrder(uuid); });

        row("MenuLogic::menu", [=] { return menu.menu(); });
        row("MenuLogic::nomenclature", [=] { return menu.nomenclature(); });
        row("MenuLogic::kktPaymentObject", [=] { return menu.kktPaymentObject(); });
        row("MenuLogic::truesignGtin", [=] { return menu.truesignGtin(); });
        row("MenuLogic::byNomenclature", [=] { return menu.byNomenclature(1); });
        row("MenuLogic::discountMenu", [=] { return menu.discountMenu(0); });
        row("MenuLogic::groupsRecipeChange", [=] { return menu.groupsRecipeChange(1); });
        row("MenuLogic::isMod", [=] { return menu.isMod(1); });
        row("MenuLogic::menusPromo", [=] { return menu.menusPromo(); });
        row("MenuLogic::promoByDiscount", [=] { return menu.promoByDiscount(1); });

        row("ClientLogic::client", [=] { return client.client(); });
        row("ClientLogic::clientByNumber", [=] { return client.clientByNumber(uuid); });
        row("ClientLogic::clients", [=] { return client.clients(); });
        row("ClientLogic::discount", [=] { return client.discount(); });
        row("OrderStatusLogic::firstActive", [=] { return status.firstActive(); });
        row("OrderStatusLogic::orderStatus", [=] { return status.orderStatus(); });
        row("TapLogic::tap", [=] { return tap.tap(); });
        row("TapLogic::keg", [=] { return tap.keg(); });
        row("KegLogic::keg", [=] { return keg.keg(); });
    }

    void everyStatementPrepares()
    {
        QFETCH(std::function<void()>, call);
        OrderLogicDb db;
        QVERIFY(db.isReady());
        try {
            call();
        } catch (const DBException &e) {
            QFAIL(qPrintable(e.description()));
        }
    }
};

VX4_REGISTER_TEST(TestStatements11)
#include "tst_statements11.moc"
