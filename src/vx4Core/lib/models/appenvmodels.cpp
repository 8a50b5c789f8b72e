#include "appenvmodels.h"

#include "appcore/appenv.h"

namespace {
using Full = EnvModelEntry::FullReload;

EnvModelEntry entry(const char *name, EntityModel *model, QStringList tables, Full full,
                    int step = 0)
{
    EnvModelEntry e;
    e.name = QLatin1String(name);
    e.model = model;
    e.tables = std::move(tables);
    e.fullReload = full;
    e.chainStep = step;
    e.reload = [model] { return model->update(QStringLiteral("")); };
    return e;
}
}

void registerEntityModels(AppEnv &env)
{
    EnvModelRegistry &registry = env.models();

    EnvModelEntry users = entry("userModel", &env.userModel, {"user_general"}, Full::Chain, 1);
    // A user who is gone from the reloaded rows signs out (the empty user).
    users.afterReload = [&env] {
        env.currentUser.set(env.userModel.getById(env.currentUser.get().id));
    };
    registry.add(users);

    EnvModelEntry shifts = entry("shiftModel", &env.shiftModel, {"shift"}, Full::Branch);
    shifts.afterFullReload = [&env] {
        if (!env.shiftModel.lastGeneralShift().uuid.isEmpty())
            emit env.tablesChanged({QStringLiteral("shift_transaction"), QStringLiteral("order")});
    };
    registry.add(shifts);

    registry.add(entry("menuCategoriesModel", &env.menuCategoriesModel, {"menu_category"},
                       Full::Chain, 2));
    registry.add(entry("menuModel", &env.menuModel, {"menu"}, Full::Chain, 3));
    registry.add(entry("barcodeModel", &env.barcodeModel, {"barcode"}, Full::Chain, 4));
    registry.add(entry("paymentTypeModel", &env.paymentTypeModel, {"payment_type"}, Full::Chain, 5));
    registry.add(entry("hallModel", &env.hallModel, {"hall"}, Full::Chain, 6));
    registry.add(entry("tableModel", &env.tableModel, {"table"}, Full::Chain, 7));
    registry.add(entry("legalEntityModel", &env.legalEntityModel, {"legal_entity"}, Full::Chain, 8));
    registry.add(entry("orderStatusModel", &env.orderStatusModel,
                       {"receipt_status", "order_status"}, Full::Chain, 9));
    registry.add(entry("financeCategoryModel", &env.financeCategoryModel, {"finance_category"},
                       Full::Chain, 10));
    registry.add(entry("chzLogModel", &env.chzLogModel, {}, Full::Chain, 11));
    registry.add(entry("departmentModel", &env.departmentModel, {"department"}, Full::Chain, 12));
    registry.add(entry("discountModel", &env.discountModel, {"discount"}, Full::Chain, 13));
    registry.add(
        entry("discountStepModel", &env.discountStepModel, {"discount_step"}, Full::Chain, 14));
    registry.add(entry("kktTaskModel", &env.kktTaskModel, {}, Full::None));
    registry.add(entry("printerTaskModel", &env.printerTaskModel, {}, Full::None));
    registry.add(entry("kktPaymentObjectModel", &env.kktPaymentObjectModel,
                       {"kkt_payment_object"}, Full::Chain, 15));
    registry.add(
        entry("recipeChangeModel", &env.recipeChangeModel, {"recipe_change"}, Full::Chain, 16));
    registry.add(entry("recipeChangeToModel", &env.recipeChangeToModel, {"recipe_change_to"},
                       Full::Chain, 17));
    registry.add(entry("recipeModel", &env.recipeModel, {"recipe"}, Full::Chain, 18));

    EnvModelEntry promo;
    promo.name = QStringLiteral("promoImageModel");
    promo.tables = {QStringLiteral("promo_image")};
    promo.fullReload = Full::Chain;
    promo.chainStep = 19;
    // Like the list models, a failed read is logged here and the reload goes
    // on; the model itself leaves reporting to its caller.
    promo.reload = [&env] {
        return env.promoImageModel.update().onFailed([](const AppException &e) {
            EntityModel::logFailure("PromoImageModel", QStringLiteral("PROMOIMAGE"), "load", e);
        });
    };
    registry.add(promo);

    registry.add(entry("warehouseWriteoffReasonModel", &env.warehouseWriteoffReasonModel,
                       {"warehouse_writeoff_reason"}, Full::Chain, 20));
}
