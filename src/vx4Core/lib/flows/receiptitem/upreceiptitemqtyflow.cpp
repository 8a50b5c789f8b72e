#include "upreceiptitemqtyflow.h"

#include "appcore/appenv.h"
#include "constants/receiptitemconstants.h"
#include "entities/menu.h"
#include "entities/nomenclature.h"
#include "entities/recipe.h"
#include "flows/flowfactory.h"
#include "logic/logicservice.h"
#include "services/businessaccess/businessaccessservice.h"
#include "shared/exceptions.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QUuid>
#include <cmath>

VX_REGISTER_FLOW("up_receipt_item_qty", UpReceiptItemQtyFlow)

namespace {
QString upQtyTr(const char *text)
{
    return QCoreApplication::translate("UpReceiptItemQtyFlow", text);
}
}

UpReceiptItemQtyFlow::UpReceiptItemQtyFlow(AppEnv *env, const AppServices &services,
                                           QJsonObject args)
    : IChangeReceiptItem(env, services, std::move(args), QStringLiteral("up_receipt_item_qty_flow")),
      m_qty(m_args.number(QStringLiteral("qty"))),
      m_uuids(m_args.array(QStringLiteral("uuids_array")))
{
}

int UpReceiptItemQtyFlow::recipePrice(int recipeId) const
{
    if (recipeId == 0)
        return 0;
    const Recipe recipe = m_logic->recipe(recipeId).recipe().result();
    if (!recipe.isValid())
        return 0;
    if (recipe.quantity_in == 0.0)
        return recipe.price;
    return checkedInt(std::trunc(recipe.price / recipe.quantity_in),
                      upQtyTr("Невозможно изменить заказ"), upQtyTr("Некорректное значение"));
}

QFuture<QList<QJSValue>> UpReceiptItemQtyFlow::run()
{
    return runInFrame(VX_FLOW_SITE(), "[FLOW][UPRECEIPTITEMQTY]", [this](FlowFrame &frame) {
        const QString refused = upQtyTr("Невозможно изменить заказ");
        // Judged before anything is read: every unit is built in memory
        // under the write lock, and a peer may ask for any number.
        if (!std::isfinite(m_qty) || m_qty < 0 || m_qty >= MAX_QTY + 1.0)
            throw TextException(refused, upQtyTr("Некорректное количество"));
        takeCurrentOrder();
        requireOrderItems(frame, texts(m_uuids), refused);
        const AccessResult access = m_businessAccess->check(6, QString());
        if (!access.allowed)
            throw TextException(refused, access.message);
        if (m_uuids.isEmpty())
            throw TextException(upQtyTr("Нет позиций для увеличения"), QString());

        const ReceiptItem templ = m_logic->receiptItem(m_uuids.first().toString()).item().result();
        if (templ.uuid.isEmpty())
            throw TextException(refused, upQtyTr("Позиция не найдена"));
        if (m_logic->menu(templ.menu_id).menu().result().is_bulk)
            throw TextException(refused, upQtyTr("Ошибка логики приложения"));

        const Nomenclature nomenclature = m_logic->menu(templ.menu_id).nomenclature().result();
        const int userId = m_env->currentUser.get().id;
        const int unitRecipePrice = recipePrice(templ.recipe_id);
        // The template's modifiers as one new unit takes them: priced for its
        // quantity of 1 and holding no part of the template's discounts,
        // which the recompute below gives the unit as its own.
        ReceiptItem unit;
        unit.quantity = 1.0;
        const QPair<QList<ReceiptItemRecipeChange>, int> modifiers =
            recalcRecipeChanges(unit, templ.uuid);
        const int unitTotal =
            checkedInt(double(templ.menu_price) + unitRecipePrice + modifiers.second, refused,
                       upQtyTr("Некорректное значение"));

        QList<ReceiptItem> added;
        QList<ReceiptItemRecipeChange> addedModifiers;
        const int missing = int(m_qty) - int(m_uuids.size());
        for (int i = 0; i < missing; ++i) {
            const qint64 now = QDateTime::currentSecsSinceEpoch();
            ReceiptItem item;
            item.set_uuid(QUuid::createUuid().toString(QUuid::WithoutBraces));
            item.set_quantity(1.0);
            item.set_menu_id(templ.menu_id);
            item.set_nomenclature_uuid(nomenclature.uuid);
            item.set_is_recipe_change(templ.is_recipe_change);
            item.set_receipt_uuid(templ.receipt_uuid);
            item.set_comment(templ.comment);
            item.set_menu_price(templ.menu_price);
            item.set_recipe_id(templ.recipe_id);
            item.set_recipe_price(unitRecipePrice);
            item.set_price(unitTotal);
            item.set_total(unitTotal);
            item.set_status(ReceiptItemStatus::PENDING);
            item.set_created_by(userId);
            item.set_created_at(now);
            item.set_updated_at(now);
            added.append(item);
            for (ReceiptItemRecipeChange copy : modifiers.first) {
                copy.id = 0;
                copy.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
                copy.receipt_item_uuid = item.uuid;
                copy.created_at = now;
                copy.updated_at = now;
                copy.changed_mask = ~qint64(0);
                addedModifiers.append(copy);
            }
        }

        const OrderSnapshot snapshot =
            recalcOrderDiscounts(added, addedModifiers);
        saveOrder(frame, snapshot.order, true);
        saveReceiptItems(frame, snapshot.items);
        // Not only the added units' modifiers: the others' part of a receipt sum moves too.
        saveRecipeChanges(frame, snapshot.recipeChanges);
        saveReceipts(frame, snapshot.receipts);

        frame.changed({ReceiptItem::TABLE_NAME, ReceiptItemRecipeChange::TABLE_NAME,
                       Receipt::TABLE_NAME, Order::TABLE_NAME});
        return QList<QJSValue>();
    });
}
