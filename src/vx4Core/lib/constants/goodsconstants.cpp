#include "constants/goodsconstants.h"

namespace DiscountType {
const QString SIMPLE = QStringLiteral("simple");
const QString CLIENT_SIMPLE = QStringLiteral("client_simple");
const QString CLIENT_BONUS = QStringLiteral("client_bonus");
const QString N_PLUS_ONE = QStringLiteral("n_plus_one");
}

namespace DiscountCalcType {
const QString PERCENT = QStringLiteral("percent");
}

namespace RecipeChangeType {
const QString CHANGE = QStringLiteral("change");
}

namespace SaleSpecification {
const QString LIGHT_ALCOHOL = QStringLiteral("light_alcohol");
const QString STRONG_ALCOHOL = QStringLiteral("strong_alcohol");
const QString KEG_NON_ALCOHOL = QStringLiteral("keg_non_alcohol");
const QString KEG_ALCOHOL = QStringLiteral("keg_alcohol");
const QString CIGARETTE = QStringLiteral("cigarette");
const QString SIMPLE = QStringLiteral("simple");
}

namespace NomenclatureType {
const QString RECIPE = QStringLiteral("recipe");
const QString PRODUCT = QStringLiteral("product");
}

namespace KegActionType {
const QString ATTACH = QStringLiteral("attach");
const QString DETACH = QStringLiteral("detach");
const QString SALE = QStringLiteral("sale");
const QString SPILL = QStringLiteral("spill");
}
