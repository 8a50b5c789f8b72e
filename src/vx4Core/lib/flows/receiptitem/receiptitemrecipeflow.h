#pragma once

#include "entities/recipechangeto.h"
#include "flows/receiptitem/ichangereceiptitem.h"

#include <QJsonObject>

// Brings one item's modifier rows in line with the whole list the user
// sent: new entries become rows, changed quantities update their row,
// stored rows the list no longer holds are soft-deleted; the item is priced
// again from its rows.
class ReceiptItemRecipeFlow : public IChangeReceiptItem
{
public:
    ReceiptItemRecipeFlow(AppEnv *env, const AppServices &services, QJsonObject args);

    QFuture<QList<QJSValue>> run() override;

    // The first stored replacement row of the alternative; an empty row when none.
    static ReceiptItemRecipeChange findChangeByRecipeChangeTo(
        const QList<ReceiptItemRecipeChange> &stored, const RecipeChangeTo &target);
    // The first stored removal row of the ingredient; an empty row when none.
    static ReceiptItemRecipeChange findRemovedChange(const QList<ReceiptItemRecipeChange> &stored,
                                                     const QString &nomenclatureUuid,
                                                     const QString &recipeUuid);
    // Deleted copies of the stored rows that no kept row matches.
    static QList<ReceiptItemRecipeChange> changesToDelete(
        const QList<ReceiptItemRecipeChange> &kept, const QList<ReceiptItemRecipeChange> &stored);

private:
    QString m_itemUuid;
    QJsonObject m_modItems;
};
