#pragma once

#include "entities/kegaction.h"
#include "entities/receiptitem.h"
#include "entities/receiptitemrecipechange.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>

// Reads receipt items: one by uuid, the item returning another, items by
// uuids or discount parent, an item's keg action, nomenclature and modifier
// rows, and whether a marking code is already sold.
class ReceiptItemLogic
{
public:
    explicit ReceiptItemLogic(const QString &uuid) : m_uuid(uuid) {}

    // The item, deleted or not; an empty uuid when it is not stored.
    QFuture<ReceiptItem> item() const;
    // The item whose return_uuid names `uuid`. Does not use the key.
    QFuture<ReceiptItem> byReturnItem(const QString &uuid) const;
    // Whether a live sold item carries the code and no live item returns it.
    // Does not use the key.
    QFuture<bool> isContainsCode(const QString &markcode) const;
    // Live items whose discount parent is one of `uuids`. Does not use the key.
    QFuture<QList<ReceiptItem>> itemsByDiscountParentUuids(const QStringList &uuids) const;
    QFuture<KegAction> kegAction() const;
    // Items with these uuids, deleted ones too, newest first. Does not use the key.
    QFuture<QList<ReceiptItem>> listByUuids(const QStringList &uuids) const;
    // The nomenclature of the item's menu position; 0 without one.
    QFuture<int> nomenclatureId() const;
    // The item's live modifier rows.
    QFuture<QList<ReceiptItemRecipeChange>> receiptItemRecipeChanges() const;

private:
    QString m_uuid;
};
