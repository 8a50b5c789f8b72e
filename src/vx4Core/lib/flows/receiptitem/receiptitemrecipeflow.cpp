#include "receiptitemrecipeflow.h"

#include "entities/nomenclature.h"
#include "entities/recipe.h"
#include "flows/flowfactory.h"
#include "logic/logicservice.h"
#include "services/businessaccess/businessaccessservice.h"
#include "shared/exceptions.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QUuid>
#include <algorithm>
#include <climits>

VX_REGISTER_FLOW("change_receipt_item_recipe", ReceiptItemRecipeFlow)

namespace {
QString recipeFlowTr(const char *text)
{
    return QCoreApplication::translate("ReceiptItemRecipeFlow", text);
}

// A removal row and a replacement row are never the same row: a removal
// naming nothing has the empty ids of every replacement row, and a
// replacement of no known alternative the id 0 of every removal row.
bool recipeFlowSameRow(const ReceiptItemRecipeChange &stored, const ReceiptItemRecipeChange &kept)
{
    if (stored.is_removed != kept.is_removed)
        return false;
    if (stored.is_removed)
        return kept.removed_nomenclature_recipe_uuid == stored.removed_nomenclature_recipe_uuid
            && kept.removed_nomenclature_uuid == stored.removed_nomenclature_uuid;
    return kept.recipe_change_to_id == stored.recipe_change_to_id;
}
}

ReceiptItemRecipeFlow::ReceiptItemRecipeFlow(AppEnv *env, const AppServices &services,
                                             QJsonObject args)
    : IChangeReceiptItem(env, services, std::move(args), QStringLiteral("receipt_item_recipe_flow")),
      m_itemUuid(m_args.text(QStringLiteral("receipt_item_uuid"))),
      m_modItems(m_args.object(QStringLiteral("mod_items")))
{
}

ReceiptItemRecipeChange ReceiptItemRecipeFlow::findChangeByRecipeChangeTo(
    const QList<ReceiptItemRecipeChange> &stored, const RecipeChangeTo &target)
{
    for (const ReceiptItemRecipeChange &row : stored) {
        if (!row.is_removed && row.recipe_change_to_id == target.id)
            return row;
    }
    return {};
}

ReceiptItemRecipeChange ReceiptItemRecipeFlow::findRemovedChange(
    const QList<ReceiptItemRecipeChange> &stored, const QString &nomenclatureUuid,
    const QString &recipeUuid)
{
    for (const ReceiptItemRecipeChange &row : stored) {
        if (row.is_removed && row.removed_nomenclature_recipe_uuid == recipeUuid
            && row.removed_nomenclature_uuid == nomenclatureUuid)
            return row;
    }
    return {};
}

QList<ReceiptItemRecipeChange> ReceiptItemRecipeFlow::changesToDelete(
    const QList<ReceiptItemRecipeChange> &kept, const QList<ReceiptItemRecipeChange> &stored)
{
    QList<ReceiptItemRecipeChange> deleted;
    for (const ReceiptItemRecipeChange &row : stored) {
        const bool matched = std::any_of(kept.cbegin(), kept.cend(), [&row](const auto &k) {
            return recipeFlowSameRow(row, k);
        });
        if (matched)
            continue;
        ReceiptItemRecipeChange copy = row;
        copy.set_updated_at(QDateTime::currentSecsSinceEpoch());
        copy.set_deleted_at(QDateTime::currentSecsSinceEpoch());
        deleted.append(copy);
    }
    return deleted;
}

QFuture<QList<QJSValue>> ReceiptItemRecipeFlow::run()
{
    return runInFrame(VX_FLOW_SITE(), "[FLOW][RECEIPTITEMRECIPE]", [this](FlowFrame &frame) {
        takeCurrentOrder();
        const QString refused = recipeFlowTr("Невозможно изменить заказ!");
        requireOrderItems(frame, {m_itemUuid}, refused);
        const AccessResult access = m_businessAccess->check(6, QString());
        if (!access.allowed)
            throw TextException(refused, access.message);

        ReceiptItem item = m_logic->receiptItem(m_itemUuid).item().result();
        // Rows of no item, or of a deleted one, would be priced for nothing.
        if (item.uuid.isEmpty() || item.deleted_at != 0)
            throw TextException(refused, recipeFlowTr("Позиция не найдена"));

        const QJsonArray entries = m_modItems.value(QLatin1String("modItems")).toArray();
        const QList<ReceiptItemRecipeChange> stored =
            m_logic->receiptItem(item.uuid).receiptItemRecipeChanges().result();

        const auto stepPrice = [this, &item](int targetId, int amount, double quantity) {
            return RecipeStepPrice::scaled(m_mathCore->isRecipeChangeOfType(targetId), amount,
                                           quantity, item.quantity);
        };

        qint64 sum = 0;
        bool changed = false;
        QList<ReceiptItemRecipeChange> kept;
        for (const QJsonValue &value : entries) {
            const QJsonObject entry = value.toObject();
            const double qty = entry.value(QLatin1String("qty")).toDouble();
            const int targetId = entry.value(QLatin1String("recipeChangeToId")).toInt();
            const int price = entry.value(QLatin1String("price")).toInt();
            const double stepQuantity = entry.value(QLatin1String("stepQuantity")).toDouble();
            const bool isRemoved = entry.value(QLatin1String("isRemoved")).toBool();

            Recipe recipe;
            Nomenclature nomenclature;
            RecipeChangeTo target;
            ReceiptItemRecipeChange match;
            if (isRemoved) {
                recipe = m_logic
                             ->recipe(entry.value(QLatin1String("remove_nomenclature_recipe_id")).toInt())
                             .recipe()
                             .result();
                nomenclature =
                    m_logic->nomenclature(entry.value(QLatin1String("remove_nomenclature_id")).toInt())
                        .nomenclature()
                        .result();
                match = findRemovedChange(stored, nomenclature.uuid, recipe.uuid);
            } else {
                target = m_logic->recipeChangeTo(targetId).recipeChangeTo().result();
                match = findChangeByRecipeChangeTo(stored, target);
            }

            if (!match.uuid.isEmpty() && !match.is_removed) {
                if (!(qty == match.quantity)) {
                    const RecipeChangePrice step = stepPrice(targetId, price, qty);
                    ReceiptItemRecipeChange copy = match;
                    copy.set_recipe_change_to_id(target.id);
                    copy.set_step_quantity(stepQuantity);
                    copy.set_updated_at(QDateTime::currentSecsSinceEpoch());
                    copy.set_quantity(qty);
                    step.applyTo(copy);
                    sum += copy.total;
                    kept.append(copy);
                    changed = true;
                } else {
                    sum += stepPrice(targetId, match.base_price, match.quantity).total;
                    kept.append(match);
                }
                continue;
            }
            if (!match.uuid.isEmpty()) {
                kept.append(match);
                continue;
            }

            const qint64 now = QDateTime::currentSecsSinceEpoch();
            ReceiptItemRecipeChange row;
            row.set_uuid(QUuid::createUuid().toString(QUuid::WithoutBraces));
            row.set_created_at(now);
            row.set_updated_at(now);
            row.set_discount_amount(0);
            row.set_discount_receipt_amount(0);
            row.set_receipt_item_uuid(item.uuid);
            row.set_step_quantity(stepQuantity);
            if (isRemoved) {
                row.set_is_removed(true);
                row.set_price(0);
                row.set_total(0);
                row.set_quantity(0);
                row.set_recipe_change_to_id(0);
                row.set_base_price(0);
                row.set_removed_nomenclature_recipe_uuid(recipe.uuid);
                row.set_removed_nomenclature_uuid(nomenclature.uuid);
            } else {
                const RecipeChangePrice step = stepPrice(targetId, price, qty);
                row.set_recipe_change_to_id(target.id);
                row.set_base_price(price);
                row.set_quantity(qty);
                step.applyTo(row);
                sum += row.total;
            }
            kept.append(row);
            changed = true;
        }

        const QList<ReceiptItemRecipeChange> deleted = changesToDelete(kept, stored);
        if (!deleted.isEmpty())
            changed = true;
        // Nothing to change: the frame commits an empty transaction, which
        // writes nothing either.
        if (!changed)
            return QList<QJSValue>();

        if (!kept.isEmpty())
            item.set_is_recipe_change(true);
        const QPair<int, int> priced = RecipeStepPrice::fromReceiptItem(item).addQuantity(
            int(std::clamp<qint64>(sum, INT_MIN, INT_MAX)));
        item.set_price(priced.first);
        item.set_total(priced.second);
        item.set_in_work(false);
        item.set_updated_at(QDateTime::currentSecsSinceEpoch());

        QList<ReceiptItemRecipeChange> rows = kept;
        rows.append(deleted);
        const OrderSnapshot snapshot = recalcOrderDiscounts({item}, rows);
        saveRecipeChanges(frame, snapshot.recipeChanges);
        saveReceiptItems(frame, snapshot.items);
        saveReceipts(frame, snapshot.receipts);
        saveOrder(frame, snapshot.order, true);

        frame.changed({Order::TABLE_NAME, ReceiptItem::TABLE_NAME, Receipt::TABLE_NAME,
                       ReceiptItemRecipeChange::TABLE_NAME});
        return QList<QJSValue>();
    });
}
