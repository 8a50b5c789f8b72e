#pragma once

#include "entities/discount.h"
#include "entities/kktpaymentobject.h"
#include "entities/menu.h"
#include "entities/nomenclature.h"

#include <QFuture>
#include <QList>
#include <QMultiMap>
#include <QString>

// The marked-goods barcode of a menu position and the marked stock left of
// it for the position's legal entity; an empty gtin when there is none.
struct TruesignGtin
{
    QString gtin;
    double remain_quantity = 0.0;
};

// Reads one menu position and what the core asks about it: its nomenclature,
// payment object, marked barcode, N+1 promotion and modifier groups; and the
// N+1 promotion membership of the whole menu.
//
// A promotion key is "<menu id>-<recipe id>", recipe id 0 standing for a rule
// that covers every recipe of the position.
class MenuLogic
{
public:
    explicit MenuLogic(int id) : m_id(id) {}

    static QString promoKey(int menuId, int recipeId);

    QFuture<Menu> menu() const;
    QFuture<Nomenclature> nomenclature() const;
    QFuture<KktPaymentObject> kktPaymentObject() const;
    // The position's own barcodes before its nomenclature's, main ones first.
    QFuture<TruesignGtin> truesignGtin() const;
    // Some position of the nomenclature. Does not use the key.
    QFuture<Menu> byNomenclature(int nomenclatureId) const;
    // The live N+1 discount that reaches the position; recipeId 0 accepts
    // any rule, another id only a rule bound to that recipe.
    QFuture<Discount> discountMenu(int recipeId) const;
    // The applying modifier group ids joined with ",", one per including rule.
    QFuture<QString> groupsRecipeChange(int menuCategoryId) const;
    // Whether the position has a recipe and some modifier group applies.
    QFuture<bool> isMod(int menuCategoryId) const;
    // Promotion key -> N+1 discount id, every discount of a key kept. Does not
    // use the key.
    QFuture<QMultiMap<QString, int>> menusPromo() const;
    // The promotion keys of one N+1 discount, duplicates kept. Does not use the key.
    QFuture<QList<QString>> promoByDiscount(int discountId) const;

private:
    int m_id = 0;
};
