#pragma once

#include "entities/menu.h"
#include "entities/nomenclature.h"
#include "flows/receiptitem/ichangereceiptitem.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>

class ICodeCheckService;

// Adds one position to the current order: a menu item by id or by a scanned
// code, a volume drawn from a keg, or the free item of an N+1 promotion. Finds
// (restores or creates) the order's receipt for the item's legal entity and
// taxation, builds the new row with its modifier rows and promotion links,
// re-applies the order's discounts and saves what changed.
class CreateReceiptItemFlow : public IChangeReceiptItem
{
public:
    CreateReceiptItemFlow(AppEnv *env, const AppServices &services, QJsonObject args);

    QFuture<QList<QJSValue>> run() override;

    // The menu item to add and the quantity of its row.
    struct ScannedMenu
    {
        Menu menu;
        double quantity = 0.0;
    };

    // The menu item by id (checking a code given with it) or by the scanned
    // code; refuses what may not be sold.
    ScannedMenu findMenu() const;
    ScannedMenu findMenuByMarkCode(const QByteArray &code) const;

    // Builds the new row on the receipt, its modifier rows and reward links,
    // re-applies the discounts and saves; returns the row.
    ReceiptItem createReceiptItem(FlowFrame &frame, const QString &receiptUuid, const Menu &menu,
                                  const Nomenclature &nomenclature, const Keg &keg);
    // The modifier rows of `mod_items` for the row, re-pricing the row.
    QList<ReceiptItemRecipeChange> createRecipeChanges(ReceiptItem &item) const;
    // Gives the reward row the promotion's discount.
    void applyRewardDiscount(ReceiptItem &item) const;
    // The rows the reward is given for, by uuid; empty for an id that is no
    // live N+1 promotion.
    QMap<QString, ReceiptItem> rewardSourceItems(int discountId) const;
    // Writes a new receipt of the current order, with the order's receipt
    // discount; it is journalled once, with the new row's figures.
    Receipt createReceipt(FlowFrame &frame, const QString &taxation,
                          const QString &legalEntityUuid);
    // Brings a deleted receipt of the current order back, with the order's
    // receipt discount, like a new one.
    Receipt reviveReceipt(FlowFrame &frame, Receipt receipt);

private:
    void fillMarking(ReceiptItem &item, const Keg &keg, bool marked) const;
    // Gives a receipt this flow opens the receipt discount the order
    // records, the one given last: as its open receipts name it, else as
    // the order does (with the order's sum when no open receipt holds it),
    // else, for the order's first open receipt, its client's percent.
    void takeOrderDiscount(Receipt &receipt) const;
    // Writes the receipt this flow opened with `recomputed`'s figures and
    // journals it, once; the rest of `receipts` comes back.
    QList<Receipt> saveOpenedReceipt(FlowFrame &frame, QList<Receipt> receipts);

    int m_menuId;
    QByteArray m_markcode; // raw bytes; empty when none or not Base64
    double m_qty;
    bool m_isMod;
    bool m_haveDiscount;
    bool m_haveReward;
    int m_recipeId;
    QJsonObject m_modItems;
    QString m_kegUuid;
    int m_freePrice;
    QJsonArray m_nPlusOneQtys;
    int m_discountId;
    bool m_isHoreca;
    ICodeCheckService *m_codeCheck; // not owned
    // The receipt this run made or revived, written but not yet journalled.
    Receipt m_openedReceipt;
    bool m_openedIsNew = false;
};
