#include "appcore/appenv.h"
#include "logic/logicservice.h"
#include "shared/exceptions.h"
#include "testrunner.h"
#include "viewlogicdb.h"

#include <QtTest>
#include <functional>

// Every statement of the discount, payment, recipe, table, booking and view
// queries runs against the real schema: one SQLite 3.40 cannot prepare fails
// here.
class TestStatements12 : public QObject
{
    Q_OBJECT

    using Call = std::function<void()>;

    template<typename T>
    static Call call(std::function<QFuture<T>()> start)
    {
        return [start] { start().waitForFinished(); };
    }

private slots:
    void everyStatementRunsOnAnEmptyDatabase()
    {
        ViewLogicDb db;
        QVERIFY(db.isReady());
        AppEnv env;
        LogicService service(&env);
        const QString uuid = QStringLiteral("u");

        const QList<QPair<const char *, Call>> calls = {
            {"discount", call<Discount>([&] { return service.discount(1).discount(); })},
            {"discountsPromo",
             call<QMap<int, Discount>>([&] { return service.discount(0).discountsPromo(); })},
            {"discountStep",
             call<DiscountStep>([&] { return service.discountStep(1).discountStep(); })},
            {"discountStepByAmount", call<DiscountStep>([&] {
                 return service.discountStep(0).discountStepByAmount(1, 100);
             })},
            {"byDiscountAndClient", call<NPlusOneToClient>([&] {
                 return service.nPlusOneToClient({}).byDiscountAndClient(1, uuid);
             })},
            {"listByClient", call<QList<NPlusOneToClient>>([&] {
                 return service.nPlusOneToClient({}).listByClient(uuid);
             })},
            {"nPlusOneToClientByClient", call<QMap<int, double>>([&] {
                 return service.nPlusOneToClient({}).nPlusOneToClientByClient(uuid);
             })},
            {"menuView", call<QList<MenuRow>>([&] { return service.menuView().menuView(uuid); })},
            {"tapMenuView",
             call<QList<TapMenuRow>>([&] { return service.tapMenuView().tapMenuView(); })},
            {"rewardMenuView", call<QList<RewardsRow>>([&] {
                 return service.rewardMenuView().rewardMenuView(uuid);
             })},
            {"receiptItemView grouped", call<QList<ReceiptItemRow>>([&] {
                 TermianlConfig config = env.terminalConfig.get();
                 config.is_group_receipt_item = true;
                 env.terminalConfig.set(config);
                 return service.receiptItemView().receiptItemView(uuid, &env);
             })},
            {"receiptItemView single", call<QList<ReceiptItemRow>>([&] {
                 TermianlConfig config = env.terminalConfig.get();
                 config.is_group_receipt_item = false;
                 env.terminalConfig.set(config);
                 return service.receiptItemView().receiptItemView(uuid, &env);
             })},
            {"arrayModifiers",
             call<QJsonArray>([&] { return service.receiptItemView().arrayModifiers(uuid); })},
            {"receiptPayment",
             call<ReceiptPayment>([&] { return service.receiptPayment(uuid).receiptPayment(); })},
            {"receiptPayments", call<QList<ReceiptPayment>>([&] {
                 return service.receiptPayment({}).receiptPayments();
             })},
            {"byReceipt", call<QList<ReceiptPayment>>([&] {
                 return service.receiptPayment({}).byReceipt(uuid);
             })},
            {"listByReceipts", call<QList<ReceiptPayment>>([&] {
                 return service.receiptPayment({}).listByReceipts({uuid, uuid});
             })},
            {"itemStatusAt", call<ReceiptItemStatusAt>([&] {
                 return service.receiptItemStatusAt(uuid).itemStatusAt();
             })},
            {"paymentTypes", call<QMap<int, PaymentType>>([&] {
                 return service.paymentType(0).paymentTypes();
             })},
            {"types", call<QList<PaymentType>>([&] { return service.paymentType(0).types(); })},
            {"paymentTypesId", call<QList<int>>([&] {
                 return service.paymentType(0).paymentTypesId(QStringLiteral("cash"));
             })},
            {"departments",
             call<QList<Department>>([&] { return service.department(0).departments(); })},
            {"tableLogic", call<Table>([&] { return service.table(uuid).tableLogic(); })},
            {"recipe", call<Recipe>([&] { return service.recipe(1).recipe(); })},
            {"nomenclature",
             call<Nomenclature>([&] { return service.nomenclature(1).nomenclature(); })},
            {"recipeCount", call<int>([&] { return service.nomenclature(1).recipeCount(); })},
            {"recipeChangeTo",
             call<RecipeChangeTo>([&] { return service.recipeChangeTo(1).recipeChangeTo(); })},
            {"recipeChange",
             call<RecipeChange>([&] { return service.recipeChange(uuid).recipeChange(); })},
            {"recipeChange byId",
             call<RecipeChange>([&] { return service.recipeChange({}).byId(1); })},
            {"listChangeId",
             call<QList<int>>([&] { return service.recipeChange({}).listChangeId(); })},
            {"tableBooking",
             call<TableBooking>([&] { return service.tableBooking(uuid).tableBooking(); })},
            {"tableBookingsToTable", call<QList<TableBookingToTable>>([&] {
                 return service.tableBooking(uuid).tableBookingsToTable();
             })},
            {"kegAction", call<KegAction>([&] { return service.kegAction(uuid).kegAction(); })},
        };

        QStringList failed;
        for (const auto &[name, run] : calls) {
            try {
                run();
            } catch (const AppException &e) {
                failed << QStringLiteral("%1: %2").arg(QLatin1String(name), e.description());
            }
        }
        QVERIFY2(failed.isEmpty(), qPrintable(failed.join(QLatin1Char('\n'))));
    }
};

VX4_REGISTER_TEST(TestStatements12)
#include "tst_statements12.moc"
