#include "receiptitembulkqtyflow.h"

#include "appcore/appenv.h"
#include "constants/goodsconstants.h"
#include "constants/receiptitemconstants.h"
#include "entities/discount.h"
#include "flows/flowfactory.h"
#include "logic/logicservice.h"
#include "services/businessaccess/businessaccessservice.h"
#include "shared/exceptions.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QUuid>
#include <cmath>

VX_REGISTER_FLOW("change_receipt_item_bulk_qty", ReceiptItemBulkQtyFlow)

namespace {
QString bulkQtyTr(const char *text)
{
    return QCoreApplication::translate("ReceiptItemBulkQtyFlow", text);
}
}

ReceiptItemBulkQtyFlow::ReceiptItemBulkQtyFlow(AppEnv *env, const AppServices &services,
                                               QJsonObject args)
    : IChangeReceiptItem(env, services, std::move(args),
                         QStringLiteral("receipt_item_bulk_qty_flow")),
      m_uuid(m_args.text(QStringLiteral("uuid"))),
      m_reasonUuid(m_args.text(QStringLiteral("reason_uuid"))),
      m_qty(m_args.number(QStringLiteral("qty"))),
      m_isPromo(m_args.boolean(QStringLiteral("is_promo")))
{
}

QFuture<QList<QJSValue>> ReceiptItemBulkQtyFlow::run()
{
    return runInFrame(VX_FLOW_SITE(), "[FLOW][RECEIPTITEMBULKQTY]", [this](FlowFrame &frame) {
        takeCurrentOrder();
        const QString refused = bulkQtyTr("Невозможно изменить заказ");
        requireOrderItems(frame, {m_uuid}, refused);
        const AccessResult access = m_businessAccess->check(6, QString());
        if (!access.allowed)
            throw TextException(refused, access.message);
        if (!std::isfinite(m_qty) || m_qty < 0)
            throw TextException(refused, bulkQtyTr("Некорректное количество"));

        const qint64 now = QDateTime::currentSecsSinceEpoch();
        ReceiptItem old = m_logic->receiptItem(m_uuid).item().result();
        // A row written off already (a repeated request) would give its draw
        // back to the keg a second time and get a second replacement.
        if (old.uuid.isEmpty() || old.deleted_at != 0)
            throw TextException(refused, bulkQtyTr("Позиция не найдена"));
        const ReceiptItem original = old;
        old.set_warehouse_writeoff_reason_uuid(m_reasonUuid);
        old.set_in_work(false);
        old.set_updated_at(now);
        old.set_deleted_at(now);

        KegAction oldAction = m_logic->receiptItem(old.uuid).kegAction().result();
        Keg keg;
        if (!oldAction.uuid.isEmpty()) {
            keg = m_logic->keg(oldAction.keg_uuid).keg().result();
            if (keg.uuid.isEmpty())
                throw TextException(refused, bulkQtyTr("Кега не найдена"));
            keg.set_used_quantity(keg.used_quantity - old.quantity);
            keg.set_updated_at(now);
            oldAction.set_deleted_at(now);
        }

        const QString parentUuid = old.discount_parent_receipt_item_uuid;
        QList<ReceiptItem> released;
        if (old.quantity > m_qty && !parentUuid.isEmpty())
            released = releaseDiscountParent(original, m_qty, now);
        if (!parentUuid.isEmpty())
            old.set_discount_parent_receipt_item_uuid(QString());

        const int userId = m_env->currentUser.get().id;
        if (m_qty != 0) {
            ReceiptItem next;
            next.set_uuid(QUuid::createUuid().toString(QUuid::WithoutBraces));
            next.set_quantity(m_qty);
            next.set_menu_id(old.menu_id);
            next.set_receipt_uuid(old.receipt_uuid);
            next.set_nomenclature_uuid(old.nomenclature_uuid);
            next.set_markcode(old.markcode);
            next.set_recipe_id(old.recipe_id);
            next.set_recipe_price(old.recipe_price);
            next.set_is_recipe_change(old.is_recipe_change);
            next.set_rr_status(old.rr_status);
            next.set_rr_description(old.rr_description);
            next.set_tspiot_status(old.tspiot_status);
            next.set_tspiot_description(old.tspiot_description);
            next.set_discount_id(old.discount_id);
            next.set_discount_uuid(old.discount_uuid);
            next.set_discount_base_sum(old.discount_base_sum);
            next.set_discount_base_percent(old.discount_base_percent);
            next.set_menu_price(old.menu_price);
            const double unit = double(old.menu_price) + old.recipe_price;
            const QString invalid = bulkQtyTr("Некорректное количество");
            next.set_price(checkedInt(unit, refused, invalid));
            next.set_total(checkedInt(std::trunc(unit * m_qty), refused, invalid));
            next.set_status(ReceiptItemStatus::PENDING);
            next.set_in_work(false);
            next.set_created_by(userId);
            next.set_created_at(now);
            next.set_updated_at(now);
            next.set_discount_parent_receipt_item_uuid(released.isEmpty() ? parentUuid : QString());

            QList<KegAction> actions;
            if (!oldAction.uuid.isEmpty()) {
                if (m_qty + keg.used_quantity > keg.quantity)
                    throw TextException(bulkQtyTr("Объем больше, чем осталось в кеге"), QString());
                const qint64 drawnAt = QDateTime::currentSecsSinceEpoch();
                keg.set_used_quantity(keg.used_quantity + m_qty);
                keg.set_updated_at(drawnAt);
                KegAction action;
                action.set_uuid(QUuid::createUuid().toString(QUuid::WithoutBraces));
                action.set_keg_uuid(keg.uuid);
                action.set_type(KegActionType::SALE);
                action.set_quantity(m_qty);
                action.set_receipt_item_uuid(next.uuid);
                action.set_created_by(userId);
                action.set_created_at(drawnAt);
                action.set_updated_at(drawnAt);
                actions << oldAction << action;
            }

            const QPair<QList<ReceiptItemRecipeChange>, int> moved =
                recalcRecipeChanges(next, old.uuid);
            if (!moved.first.isEmpty()) {
                const int total = checkedInt(double(next.total) + moved.second, refused, invalid);
                next.set_total(total);
                next.set_price(checkedInt(std::trunc(total / m_qty), refused, invalid));
            }
            QList<ReceiptItem> rows{old, next};
            rows.append(released);
            saveChanges(frame, rows, moved.first, keg, actions);
            frame.changed({Order::TABLE_NAME, Receipt::TABLE_NAME, ReceiptItem::TABLE_NAME,
                           ReceiptItemRecipeChange::TABLE_NAME, Keg::TABLE_NAME,
                           KegAction::TABLE_NAME});
            return QList<QJSValue>();
        }

        QList<ReceiptItem> detached;
        if (m_isPromo && old.discount_id > 0) {
            const QList<ReceiptItem> children = m_logic->receiptItem(QString())
                                                    .itemsByDiscountParentUuids({old.uuid})
                                                    .result();
            detached = detachDiscountChildren(children, old, ReceiptItem());
        }
        QList<ReceiptItem> rows{old};
        rows.append(released);
        rows.append(detached);
        QList<KegAction> actions;
        if (!oldAction.uuid.isEmpty())
            actions << oldAction;
        saveChanges(frame, rows, {}, keg, actions);
        frame.changed({Receipt::TABLE_NAME, ReceiptItem::TABLE_NAME,
                       ReceiptItemRecipeChange::TABLE_NAME, Keg::TABLE_NAME, KegAction::TABLE_NAME});
        return QList<QJSValue>();
    });
}

QList<ReceiptItem> ReceiptItemBulkQtyFlow::releaseDiscountParent(const ReceiptItem &old,
                                                                 double quantity, qint64 now) const
{
    const QString parentUuid = old.discount_parent_receipt_item_uuid;
    const QList<ReceiptItem> group =
        m_logic->receiptItem(QString()).itemsByDiscountParentUuids({parentUuid}).result();
    double sum = 0;
    for (const ReceiptItem &row : group)
        sum += row.uuid == old.uuid ? quantity : row.quantity;

    ReceiptItem parent = m_logic->receiptItem(parentUuid).item().result();
    // A reward that was paid keeps its discount and its group.
    if (parent.uuid.isEmpty() || parent.discount_id == 0 || onOpenReceipts({parent}).isEmpty())
        return {};
    const Discount discount = m_logic->discount(parent.discount_id).discount().result();
    if (!discount.isValid() || !(sum < discount.n_plus_one_quantity))
        return {};

    dropItemDiscount(parent, now);
    QList<ReceiptItem> result{parent};
    result.append(detachDiscountChildren(group, parent, old));
    return result;
}

QList<ReceiptItem> ReceiptItemBulkQtyFlow::detachDiscountChildren(const QList<ReceiptItem> &children,
                                                                  const ReceiptItem &a,
                                                                  const ReceiptItem &b) const
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QList<ReceiptItem> detached;
    // A child on a paid receipt keeps its link as it was paid.
    for (ReceiptItem child : onOpenReceipts(children)) {
        if (child.uuid == a.uuid || child.uuid == b.uuid)
            continue;
        child.set_discount_parent_receipt_item_uuid(QString());
        child.set_updated_at(now);
        detached.append(child);
    }
    return detached;
}

void ReceiptItemBulkQtyFlow::saveChanges(FlowFrame &frame, const QList<ReceiptItem> &rows,
                                         const QList<ReceiptItemRecipeChange> &modifiers,
                                         const Keg &keg, const QList<KegAction> &actions)
{
    OrderSnapshot snapshot = recalcOrderDiscounts(rows, modifiers);
    deleteEmptyReceipt(rows.first().receipt_uuid, QDateTime::currentSecsSinceEpoch(),
                       snapshot.items, snapshot.receipts);
    saveOrder(frame, snapshot.order, true);
    saveReceipts(frame, snapshot.receipts);
    saveReceiptItems(frame, snapshot.items);
    if (!snapshot.recipeChanges.isEmpty())
        saveRecipeChanges(frame, snapshot.recipeChanges);
    if (!keg.uuid.isEmpty()) {
        saveKeg(frame, keg, false);
        saveKegActions(frame, actions, false);
    }
}
