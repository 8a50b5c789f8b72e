#pragma once

#include <QString>

// Kinds of discounts, goods and keg journal entries.
// Texts stored in the database and exchanged with the server and peers:
// every terminal must use the same ones.

namespace DiscountType {
extern const QString SIMPLE;
extern const QString CLIENT_SIMPLE;
extern const QString CLIENT_BONUS;
extern const QString N_PLUS_ONE;
}

// A discount's calc_type: "percent" is a percentage, any other a sum.
namespace DiscountCalcType {
extern const QString PERCENT;
}

// The recipe change type whose price follows the receipt item's quantity.
namespace RecipeChangeType {
extern const QString CHANGE;
}

namespace SaleSpecification {
extern const QString LIGHT_ALCOHOL;
extern const QString STRONG_ALCOHOL;
extern const QString KEG_NON_ALCOHOL;
extern const QString KEG_ALCOHOL;
extern const QString CIGARETTE;
extern const QString SIMPLE;
}

namespace NomenclatureType {
extern const QString RECIPE;
extern const QString PRODUCT;
}

namespace KegActionType {
extern const QString ATTACH;
extern const QString DETACH;
extern const QString SALE;
extern const QString SPILL;
}
