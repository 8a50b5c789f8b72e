#include "createreceiptitemflow.h"

#include "appcore/appenv.h"
#include "constants/goodsconstants.h"
#include "constants/receiptconstants.h"
#include "constants/receiptitemconstants.h"
#include "entities/barcode.h"
#include "entities/discount.h"
#include "entities/recipe.h"
#include "flows/boundinsert.h"
#include "flows/flowfactory.h"
#include "logic/logicservice.h"
#include "services/businessaccess/businessaccessservice.h"
#include "services/devices/codecheckservice.h"
#include "shared/exceptions.h"
#include "shared/markcode/markcodeparts.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSet>
#include <QUuid>
#include <algorithm>
#include <climits>
#include <cmath>

VX_REGISTER_FLOW("create_receipt_item", CreateReceiptItemFlow)

namespace {
QString createItemTr(const char *text)
{
    return QCoreApplication::translate("CreateReceiptItemFlow", text);
}

QString createItemNewUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// The scanned code as raw bytes: a text that is not Base64, or decodes to
// nothing, is no code.
QByteArray createItemDecodeMarkcode(const QString &text)
{
    if (text.isEmpty())
        return {};
    const auto decoded = QByteArray::fromBase64Encoding(text.toLocal8Bit(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return {};
    return *decoded;
}

// A keg is out of date when the earlier of its set dates lies in the past; a
// keg with neither date is not.
bool createItemKegExpired(const Keg &keg, qint64 now)
{
    qint64 limit = 0;
    for (const qint64 date : {keg.expired_at, keg.rotted_at}) {
        if (date != 0 && (limit == 0 || date < limit))
            limit = date;
    }
    return limit != 0 && limit < now;
}
}

CreateReceiptItemFlow::CreateReceiptItemFlow(AppEnv *env, const AppServices &services,
                                             QJsonObject args)
    : IChangeReceiptItem(env, services, std::move(args), QStringLiteral("create_receipt_item_flow")),
      m_menuId(m_args.integer(QStringLiteral("id"))),
      m_markcode(createItemDecodeMarkcode(m_args.text(QStringLiteral("markcode")))),
      m_qty(m_args.number(QStringLiteral("qty"))),
      m_isMod(m_args.boolean(QStringLiteral("is_mod"))),
      m_haveDiscount(m_args.boolean(QStringLiteral("have_discount"))),
      m_haveReward(m_args.boolean(QStringLiteral("have_reward"))),
      m_recipeId(m_args.integer(QStringLiteral("recipe_id"))),
      m_modItems(m_args.object(QStringLiteral("mod_items"))),
      m_kegUuid(m_args.text(QStringLiteral("keg_uuid"))),
      m_freePrice(m_args.integer(QStringLiteral("free_price"))),
      m_nPlusOneQtys(m_args.array(QStringLiteral("n_plus_one_qtys"))),
      m_discountId(m_args.integer(QStringLiteral("discount_id"))),
      m_isHoreca(env ? env->pointConfig.get().is_horeca : false),
      m_codeCheck(services.codeCheckService)
{
}

QFuture<QList<QJSValue>> CreateReceiptItemFlow::run()
{
    return runInFrame(VX_FLOW_SITE(), "[FLOW][CREATERECEIPTITEM]", [this](FlowFrame &frame) {
        takeCurrentOrder();

        if (m_haveReward && m_discountId != 0 && !m_mathCore->isNPlusOneReached(m_discountId))
            throw TextException(createItemTr("Не выполнено условие акции"), QString());

        const AccessResult access = m_businessAccess->check(6, QString());
        if (!access.allowed)
            throw TextException(createItemTr("Невозможно изменить заказ!"), access.message);

        const ScannedMenu found = findMenu();
        const Menu &menu = found.menu;
        m_qty = found.quantity;
        if (!std::isfinite(m_qty) || m_qty < 0)
            throw TextException(createItemTr("Невозможно изменить заказ"),
                                createItemTr("Некорректное количество"));
        if (menu.is_stopped)
            throw TextException(createItemTr("Позиция меню в стоп-листе"), QString());

        const Nomenclature nomenclature = m_logic->menu(menu.id).nomenclature().result();
        const bool isKeg = nomenclature.isValid() && nomenclature.isKeg();
        if (isKeg && m_kegUuid.isEmpty())
            throw TextException(createItemTr("Не указана кега"), QString());

        Keg keg;
        if (isKeg) {
            keg = m_logic->keg(m_kegUuid).keg().result();
            const qint64 now = QDateTime::currentSecsSinceEpoch();
            if (keg.uuid.isEmpty())
                throw TextException(createItemTr("Кег привязанная к крану не найдена"), QString());
            if (keg.used_quantity + m_qty > keg.quantity)
                throw TextException(createItemTr("Объем больше, чем осталось в кеге"), QString());
            if (createItemKegExpired(keg, now))
                throw TextException(createItemTr("Истек срок годности"), QString());
            keg.set_used_quantity(keg.used_quantity + m_qty);
            keg.set_updated_at(now);
        }

        Receipt receipt = m_logic->receipt(QString())
                              .search(currentOrder().uuid, menu.legal_entity_uuid, menu.taxation)
                              .result();
        if (receipt.uuid.isEmpty()) {
            receipt = createReceipt(frame, menu.taxation, menu.legal_entity_uuid);
        } else if (receipt.deleted_at != 0) {
            receipt = reviveReceipt(frame, receipt);
        }

        const ReceiptItem item = createReceiptItem(frame, receipt.uuid, menu, nomenclature, keg);

        if (isKeg) {
            const qint64 now = QDateTime::currentSecsSinceEpoch();
            KegAction action;
            action.set_uuid(createItemNewUuid());
            action.set_keg_uuid(keg.uuid);
            action.set_type(KegActionType::SALE);
            action.set_quantity(item.quantity);
            action.set_receipt_item_uuid(item.uuid);
            action.set_created_by(m_env->currentUser.get().id);
            action.set_created_at(now);
            action.set_updated_at(now);
            saveKeg(frame, keg, false);
            saveKegActions(frame, {action}, false);
        }

        frame.changed({Order::TABLE_NAME, Receipt::TABLE_NAME, ReceiptItem::TABLE_NAME,
                       ReceiptItemRecipeChange::TABLE_NAME, Keg::TABLE_NAME,
                       KegAction::TABLE_NAME});
        return QList<QJSValue>{QJSValue(false)};
    });
}

// --- the menu item ---

CreateReceiptItemFlow::ScannedMenu CreateReceiptItemFlow::findMenu() const
{
    if (m_menuId == 0) {
        if (m_markcode.isEmpty())
            throw TextException(createItemTr("Позиция меню не найдена и код маркировки пустой"),
                                QString());
        return findMenuByMarkCode(m_markcode);
    }

    const Menu menu = m_logic->menu(m_menuId).menu().result();
    if (menu.uuid.isEmpty())
        throw TextException(createItemTr("Позиция меню не найдена"), QString());
    if (!m_markcode.isEmpty()) {
        const MarkCodeParts parts = MarkCodeParts::parse(m_markcode);
        const bool sold = m_logic->receiptItem(QString())
                              .isContainsCode(QString::fromLatin1(MarkCodeParts::toBase64(parts.raw())))
                              .result();
        if (!m_isHoreca && parts.hasSerial() && sold)
            throw TextException(createItemTr("Позиция уже есть"), QString());
        if (m_codeCheck && m_codeCheck->requiresMarkCode(menu, parts))
            throw TextException(createItemTr("Отсканируйте DataMatrix"), QString());
    }
    return {menu, m_qty};
}

CreateReceiptItemFlow::ScannedMenu
CreateReceiptItemFlow::findMenuByMarkCode(const QByteArray &code) const
{
    const MarkCodeParts parts = MarkCodeParts::parse(code);
    const Barcode barcode = m_env->barcodeModel.getByBarcode(parts);
    if (!barcode.isValid())
        throw TextException(createItemTr("Код маркировки не найден"), QString());
    const Menu menu = m_env->menuModel.getById(barcode.menu_id);
    if (menu.uuid.isEmpty())
        throw TextException(createItemTr("Позиция меню с таким кодом маркировки не найдена"),
                            QString());

    const double quantity =
        MarkCodeParts::isWeightPrefix(parts.raw()) ? MarkCodeParts::weightFromTail(code) : 1.0;

    if (!m_isHoreca && parts.hasSerial()) {
        const bool sold = m_logic->receiptItem(QString())
                              .isContainsCode(QString::fromLatin1(MarkCodeParts::toBase64(parts.raw())))
                              .result();
        if (sold)
            throw TextException(createItemTr("Позиция с таким кодом маркировки уже есть"),
                                QString());
    }
    if (m_codeCheck && m_codeCheck->requiresMarkCode(menu, parts))
        throw TextException(createItemTr("Отсканируйте DataMatrix"), QString());
    return {menu, quantity};
}

void CreateReceiptItemFlow::fillMarking(ReceiptItem &item, const Keg &keg, bool marked) const
{
    if (!m_markcode.isEmpty()) {
        const MarkCodeParts parts = MarkCodeParts::parse(m_markcode);
        // A HoReCa point keeps the product, not the unit: every unit of a
        // product carries the same code there.
        item.set_markcode(QString::fromLatin1(
            MarkCodeParts::toBase64(m_isHoreca ? parts.barcode() : parts.raw())));
    }
    if (!keg.uuid.isEmpty()) {
        item.set_markcode(keg.markcode);
        item.set_rr_status(keg.rr_status);
        item.set_rr_description(keg.rr_description);
        item.set_lmchz_status(LmChzCheckStatus::CANCEL);
        item.set_oism_status(OismCheckStatus::CANCEL);
        item.set_tspiot_status(keg.rr_status);
        item.set_tspiot_description(keg.rr_description);
        return;
    }
    item.set_rr_status(marked ? RrCheckStatus::PENDING : QString());
    item.set_lmchz_status(marked ? LmChzCheckStatus::PENDING : QString());
    item.set_oism_status(marked ? OismCheckStatus::PENDING : QString());
    item.set_tspiot_status(marked ? TsPiotCheckStatus::PENDING : QString());
}

// --- the receipt ---

Receipt CreateReceiptItemFlow::createReceipt(FlowFrame &frame, const QString &taxation,
                                             const QString &legalEntityUuid)
{
    const Order &order = currentOrder();
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    Receipt receipt;
    receipt.set_uuid(createItemNewUuid());
    if (!order.shift_uuid.isEmpty())
        receipt.set_shift_uuid(m_env->generalShift.get().uuid);
    receipt.set_order_uuid(order.uuid);
    receipt.set_type(order.shift_uuid.isEmpty() ? ReceiptType::PRE_PAYMENT : ReceiptType::FULL);
    receipt.set_created_by(m_env->currentUser.get().id);
    receipt.set_legal_entity_uuid(legalEntityUuid);
    receipt.set_taxation(taxation);
    receipt.set_created_at(now);
    receipt.set_updated_at(now);
    receipt.set_deleted_at(0);
    takeOrderDiscount(receipt);
    // Stored now so that the recompute spreads over it; journalled once
    // it holds its figures.
    BoundInsert::insert(frame, receipt);
    m_openedReceipt = receipt;
    m_openedIsNew = true;
    return receipt;
}

Receipt CreateReceiptItemFlow::reviveReceipt(FlowFrame &frame, Receipt receipt)
{
    receipt.set_updated_at(QDateTime::currentSecsSinceEpoch());
    receipt.set_deleted_at(0);
    // What it held when it was deleted is no longer the order's discount.
    takeOrderDiscount(receipt);
    BoundInsert::insert(frame, receipt);
    m_openedReceipt = receipt;
    m_openedIsNew = false;
    return receipt;
}

void CreateReceiptItemFlow::takeOrderDiscount(Receipt &receipt) const
{
    receipt.set_discount_amount(0);
    receipt.set_discount_id(0);
    receipt.set_discount_base_percent(0);
    receipt.set_discount_base_sum(0);
    // The stored order: what the last flow recorded on it.
    Order order = m_logic->order(currentOrder().uuid).order().result();
    if (order.uuid.isEmpty())
        order = currentOrder();
    bool anyOpen = false;
    qint64 paidDiscount = 0;
    for (const Receipt &open : storedReceipts()) {
        if (open.uuid == receipt.uuid)
            continue;
        if (open.is_paid) {
            paidDiscount += open.discount_amount;
            continue;
        }
        anyOpen = true;
        // A sum stays on the receipts that hold it: spread again, it
        // reaches this one too.
        if (open.discount_id != 0 || open.discount_base_percent != 0 || open.discount_base_sum != 0) {
            receipt.set_discount_id(open.discount_id);
            receipt.set_discount_base_percent(open.discount_base_percent);
            return;
        }
    }
    // What the paid receipts took of the order's sum is theirs: only a rest
    // is still to give.
    const qint64 sumLeft = qint64(order.discount_base_sum) - paidDiscount;
    if (order.discount_id != 0 || order.discount_base_percent != 0 || sumLeft > 0) {
        receipt.set_discount_id(order.discount_id);
        receipt.set_discount_base_percent(order.discount_base_percent);
        // No open receipt holds the rest of the order's sum: this one does.
        if (!anyOpen && order.discount_base_percent == 0 && sumLeft > 0)
            receipt.set_discount_base_sum(int(std::min<qint64>(sumLeft, INT_MAX)));
    } else if (!anyOpen) {
        receipt.set_discount_base_percent(m_mathCore->clientDiscountForOrder(order.client_uuid));
    }
}

QList<Receipt> CreateReceiptItemFlow::saveOpenedReceipt(FlowFrame &frame, QList<Receipt> receipts)
{
    if (m_openedReceipt.uuid.isEmpty())
        return receipts;
    Receipt opened = m_openedReceipt;
    for (qsizetype i = 0; i < receipts.size(); ++i) {
        if (receipts.at(i).uuid == opened.uuid) {
            const qint64 openedMask = opened.changed_mask;
            opened = receipts.takeAt(i);
            opened.changed_mask |= openedMask;
            break;
        }
    }
    // A new receipt travels whole.
    if (m_openedIsNew)
        BoundInsert::markAllChanged(opened);
    BoundInsert::insert(frame, opened);
    frame.journal(opened);
    m_openedReceipt = Receipt();
    return receipts;
}

// --- the new row ---

ReceiptItem CreateReceiptItemFlow::createReceiptItem(FlowFrame &frame, const QString &receiptUuid,
                                                     const Menu &menu,
                                                     const Nomenclature &nomenclature,
                                                     const Keg &keg)
{
    const bool countFlag = m_mathCore->countItemsForDiscount(receiptUuid, menu.id, m_recipeId,
                                                             m_haveDiscount, m_nPlusOneQtys);
    const RecipeStepPrice prices = m_mathCore->updateRecipeChangeItem(
        menu, nomenclature.type, m_recipeId, m_qty, m_freePrice, countFlag);
    const bool marked = m_codeCheck && m_codeCheck->isMarkedPaymentObject(menu.kkt_payment_object_id);
    const QString uuid = createItemNewUuid();
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const bool isRecipe = nomenclature.type == NomenclatureType::RECIPE;
    const int recipePrice = isRecipe ? prices.recipePrice : 0;

    const QString refused = createItemTr("Невозможно изменить заказ");
    const QString badQuantity = createItemTr("Некорректное количество");
    const double menuPart = std::ceil(double(prices.menuPrice) * m_qty);
    const int total = checkedInt(double(recipePrice) * m_qty + checkedInt(menuPart, refused, badQuantity),
                                 refused, badQuantity);

    ReceiptItem item;
    item.set_uuid(uuid);
    item.set_receipt_uuid(receiptUuid);
    item.set_quantity(m_qty);
    item.set_menu_id(menu.id);
    item.set_nomenclature_uuid(nomenclature.uuid);
    fillMarking(item, keg, marked);
    item.set_created_at(now);
    item.set_updated_at(now);
    item.set_created_by(m_env->currentUser.get().id);
    item.set_menu_price(prices.menuPrice);
    item.set_is_recipe_change(m_isMod);
    item.set_price(checkedInt(double(prices.menuPrice) + recipePrice, refused, badQuantity));
    if (isRecipe) {
        item.set_recipe_price(recipePrice);
        item.set_recipe_id(m_recipeId);
    }
    item.set_status(ReceiptItemStatus::PENDING);
    item.set_total(total);

    QMap<QString, ReceiptItem> sources;
    if (m_haveReward && m_discountId != 0) {
        sources = rewardSourceItems(m_discountId);
        applyRewardDiscount(item);
    }

    const QList<ReceiptItemRecipeChange> changes = createRecipeChanges(item);
    OrderSnapshot snapshot = recalcOrderDiscounts({item}, changes);

    if (!sources.isEmpty()) {
        const qint64 linkedAt = QDateTime::currentSecsSinceEpoch();
        qsizetype position = -1;
        for (qsizetype i = 0; i < snapshot.items.size(); ++i) {
            ReceiptItem &row = snapshot.items[i];
            if (row.uuid == uuid)
                position = i;
            if (sources.remove(row.uuid) == 0)
                continue;
            row.set_discount_parent_receipt_item_uuid(uuid);
            row.set_updated_at(linkedAt);
        }
        for (ReceiptItem row : std::as_const(sources)) {
            row.set_discount_parent_receipt_item_uuid(uuid);
            row.set_updated_at(linkedAt);
            snapshot.items.append(row);
        }
        // The reward goes first, ahead of the rows it is given for.
        if (position > 0)
            snapshot.items.move(position, 0);
    }

    // The receipt this run opened goes first: a peer meets it before its rows.
    const QList<Receipt> receipts = saveOpenedReceipt(frame, snapshot.receipts);
    saveReceiptItems(frame, snapshot.items);
    if (!snapshot.recipeChanges.isEmpty())
        saveRecipeChanges(frame, snapshot.recipeChanges);
    saveReceipts(frame, receipts);
    saveOrder(frame, snapshot.order, true);

    for (const ReceiptItem &row : std::as_const(snapshot.items)) {
        if (row.uuid == uuid)
            return row;
    }
    return item;
}

QList<ReceiptItemRecipeChange> CreateReceiptItemFlow::createRecipeChanges(ReceiptItem &item) const
{
    QList<ReceiptItemRecipeChange> changes;
    qint64 sum = 0;
    const QJsonArray entries = m_modItems.value(QLatin1String("modItems")).toArray();
    for (const QJsonValue &value : entries) {
        const QJsonObject entry = value.toObject();
        const double qty = entry.value(QLatin1String("qty")).toDouble();
        const int price = entry.value(QLatin1String("price")).toInt();
        const qint64 now = QDateTime::currentSecsSinceEpoch();

        ReceiptItemRecipeChange change;
        change.set_uuid(createItemNewUuid());
        change.set_created_at(now);
        change.set_updated_at(now);
        change.set_base_price(price);
        change.set_receipt_item_uuid(item.uuid);
        change.set_step_quantity(entry.value(QLatin1String("stepQuantity")).toDouble());
        change.set_discount_amount(0);
        change.set_discount_receipt_amount(0);
        if (entry.value(QLatin1String("isRemoved")).toBool()) {
            const int recipeId = entry.value(QLatin1String("remove_nomenclature_recipe_id")).toInt();
            const int nomenclatureId = entry.value(QLatin1String("remove_nomenclature_id")).toInt();
            change.set_is_removed(true);
            change.set_removed_nomenclature_recipe_uuid(
                m_logic->recipe(recipeId).recipe().result().uuid);
            change.set_removed_nomenclature_uuid(
                m_logic->nomenclature(nomenclatureId).nomenclature().result().uuid);
            change.set_price(price);
            change.set_quantity(0);
            change.set_total(0);
        } else {
            const int targetId = entry.value(QLatin1String("recipeChangeToId")).toInt();
            change.set_recipe_change_to_id(targetId);
            change.set_quantity(qty);
            const RecipeChangePrice step = RecipeStepPrice::scaled(
                m_mathCore->isRecipeChangeOfType(targetId), price, qty, item.quantity);
            step.applyTo(change);
        }
        sum += change.total;
        changes.append(change);
    }

    if (item.discount_amount == 0 && item.discount_receipt == 0) {
        const QPair<int, int> priced = RecipeStepPrice::fromReceiptItem(item).addQuantity(
            int(std::clamp<qint64>(sum, INT_MIN, INT_MAX)));
        item.set_price(priced.first);
        item.set_total(priced.second);
    }
    return changes;
}

// --- the N+1 reward ---

void CreateReceiptItemFlow::applyRewardDiscount(ReceiptItem &item) const
{
    const Discount discount = m_logic->discount(m_discountId).discount().result();
    item.set_discount_id(discount.id);
    item.set_discount_uuid(discount.uuid);
    DiscountInfo info;
    info.calcType = discount.calc_type;
    if (discount.calc_type == DiscountCalcType::PERCENT)
        info.percent = discount.percent;
    else
        info.sum = discount.sum;
    info.level = 0;
    info.discountType = discount.type;
    OrderSnapshot alone;
    alone.items = {item};
    const OrderSnapshot priced = m_mathCore->calculate(info.with(alone));
    if (!priced.items.isEmpty())
        item = priced.items.first();
}

QMap<QString, ReceiptItem> CreateReceiptItemFlow::rewardSourceItems(int discountId) const
{
    const QMap<int, Discount> promos = m_logic->discount(0).discountsPromo().result();
    const auto promo = promos.constFind(discountId);
    if (promo == promos.cend())
        return {};
    const QList<ReceiptItem> items =
        m_logic->order(currentOrder().uuid).items(ReceiptType::FULL).result();
    QSet<QString> positions;
    if (!promo->is_to_all) {
        const QList<QString> keys = m_logic->menu(0).promoByDiscount(promo->id).result();
        positions = QSet<QString>(keys.cbegin(), keys.cend());
    }

    QMap<QString, ReceiptItem> sources;
    double running = 0.0;
    for (const ReceiptItem &item : items) {
        if (!promo->is_to_all
            && !positions.contains(MenuLogic::promoKey(item.menu_id, item.recipe_id)))
            continue;
        if (promos.contains(item.discount_id))
            continue;
        if (!item.discount_parent_receipt_item_uuid.isEmpty())
            continue;
        if (running >= promo->n_plus_one_quantity)
            break;
        sources.insert(item.uuid, item);
        running += item.quantity;
    }
    return sources;
}
