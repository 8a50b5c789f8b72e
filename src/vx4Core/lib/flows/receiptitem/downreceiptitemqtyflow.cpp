#include "downreceiptitemqtyflow.h"

#include "entities/discount.h"
#include "entities/menu.h"
#include "flows/flowfactory.h"
#include "logic/logicservice.h"
#include "services/businessaccess/businessaccessservice.h"
#include "shared/exceptions.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QStringList>
#include <cmath>

VX_REGISTER_FLOW("down_receipt_item_qty", DownReceiptItemQtyFlow)

namespace {
QString downQtyTr(const char *text)
{
    return QCoreApplication::translate("DownReceiptItemQtyFlow", text);
}
}

DownReceiptItemQtyFlow::DownReceiptItemQtyFlow(AppEnv *env, const AppServices &services,
                                               QJsonObject args)
    : IChangeReceiptItem(env, services, std::move(args),
                         QStringLiteral("down_receipt_item_qty_flow")),
      m_reasonUuid(m_args.text(QStringLiteral("reason_uuid"))),
      m_qty(m_args.number(QStringLiteral("qty"))),
      m_uuids(m_args.array(QStringLiteral("uuids_array"))),
      m_menuHaveDiscount(m_args.boolean(QStringLiteral("menu_have_discount"))),
      m_isPromo(m_args.boolean(QStringLiteral("is_promo")))
{
}

QFuture<QList<QJSValue>> DownReceiptItemQtyFlow::run()
{
    return runInFrame(VX_FLOW_SITE(), "[FLOW][DOWNRECEIPTITEMQTY]", [this](FlowFrame &frame) {
        takeCurrentOrder();
        const QString refused = downQtyTr("Невозможно изменить заказ");
        requireOrderItems(frame, texts(m_uuids), refused);
        const AccessResult access = m_businessAccess->check(6, QString());
        if (!access.allowed)
            throw TextException(downQtyTr("Невозможно изменить заказ!"), access.message);
        if (!std::isfinite(m_qty) || m_qty < 0)
            throw TextException(refused, downQtyTr("Некорректное количество"));
        if (m_uuids.isEmpty())
            throw TextException(downQtyTr("Нет позиций для уменьшения"), QString());

        const ReceiptItem templ = m_logic->receiptItem(m_uuids.first().toString()).item().result();
        if (templ.uuid.isEmpty())
            throw TextException(refused, downQtyTr("Позиция не найдена"));
        if (m_logic->menu(templ.menu_id).menu().result().is_bulk)
            throw TextException(refused, downQtyTr("Ошибка логики приложения"));

        const qint64 now = QDateTime::currentSecsSinceEpoch();
        const QList<ReceiptItem> loaded =
            m_logic->receiptItem(QString()).listByUuids(texts(m_uuids)).result();
        const double excess = std::trunc(double(loaded.size()) - m_qty);
        QList<ReceiptItem> rows = writeOffItems(loaded, excess > 0 ? int(excess) : 0, now);
        if (m_menuHaveDiscount || m_isPromo)
            rows.append(releaseDiscountLinks(rows));

        OrderSnapshot snapshot = recalcOrderDiscounts(rows, {});
        deleteEmptyReceipt(templ.receipt_uuid, now, snapshot.items, snapshot.receipts);
        saveOrder(frame, snapshot.order, true);
        saveReceipts(frame, snapshot.receipts);
        saveReceiptItems(frame, snapshot.items);
        // The other dishes' modifiers take their new part of a receipt sum.
        saveRecipeChanges(frame, snapshot.recipeChanges);

        frame.changed({Receipt::TABLE_NAME, ReceiptItem::TABLE_NAME, ReceiptItemRecipeChange::TABLE_NAME,
                       Order::TABLE_NAME});
        return QList<QJSValue>();
    });
}

QList<ReceiptItem> DownReceiptItemQtyFlow::writeOffItems(const QList<ReceiptItem> &rows, int count,
                                                         qint64 now) const
{
    QList<ReceiptItem> writtenOff;
    for (const bool inWork : {false, true}) {
        for (const ReceiptItem &row : rows) {
            if (int(writtenOff.size()) >= count)
                return writtenOff;
            // A row written off already stays as it was: writing it off
            // again would journal it anew.
            if (row.in_work != inWork || row.deleted_at != 0)
                continue;
            ReceiptItem copy = row;
            copy.set_warehouse_writeoff_reason_uuid(m_reasonUuid);
            copy.set_in_work(false);
            copy.set_updated_at(now);
            copy.set_deleted_at(now);
            writtenOff.append(copy);
        }
    }
    return writtenOff;
}

QList<ReceiptItem> DownReceiptItemQtyFlow::releaseDiscountLinks(const QList<ReceiptItem> &writtenOff) const
{
    const QMap<int, Discount> promos = m_logic->discount(0).discountsPromo().result();
    QSet<QString> removed;
    QSet<QString> parents;
    QSet<QString> promotions;
    for (const ReceiptItem &row : writtenOff) {
        removed.insert(row.uuid);
        if (!row.discount_parent_receipt_item_uuid.isEmpty())
            parents.insert(row.discount_parent_receipt_item_uuid);
        if (row.discount_id > 0 && promos.contains(row.discount_id))
            promotions.insert(row.uuid);
    }

    QList<ReceiptItem> result;
    if (!parents.isEmpty()) {
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        // A parent written off here keeps its written-off copy: a live copy
        // of it saved after that one would bring the row back at full price.
        const QSet<QString> liveParents = QSet<QString>(parents).subtract(removed);
        const QList<ReceiptItem> loaded =
            m_logic->receiptItem(QString()).listByUuids(liveParents.values()).result();
        const QList<ReceiptItem> open = onOpenReceipts(loaded);
        // A reward that was paid keeps its discount and its group.
        for (const ReceiptItem &parent : loaded)
            parents.remove(parent.uuid);
        for (ReceiptItem parent : open) {
            parents.insert(parent.uuid);
            dropItemDiscount(parent, now);
            result.append(parent);
        }
        result.append(detachDiscountChildren(parents, removed));
    } else if (!promotions.isEmpty()) {
        result.append(detachDiscountChildren(promotions, removed));
    }
    return result;
}

QList<ReceiptItem> DownReceiptItemQtyFlow::detachDiscountChildren(const QSet<QString> &parents,
                                                                  const QSet<QString> &excluded) const
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    if (parents.isEmpty())
        return {};
    // A child on a paid receipt keeps its link as it was paid.
    const QList<ReceiptItem> children = onOpenReceipts(
        m_logic->receiptItem(QString()).itemsByDiscountParentUuids(parents.values()).result());
    QList<ReceiptItem> detached;
    for (ReceiptItem child : children) {
        if (excluded.contains(child.uuid))
            continue;
        child.set_discount_parent_receipt_item_uuid(QString());
        child.set_updated_at(now);
        detached.append(child);
    }
    return detached;
}
