#include "logic/nomenclaturelogic.h"
#include "logic/recipechangelogic.h"
#include "logic/recipechangetologic.h"
#include "logic/recipelogic.h"
#include "testrunner.h"
#include "viewlogicdb.h"

#include <QtTest>

// Recipes, nomenclature and the modifier definitions and options.
class TestRecipeLogic : public QObject
{
    Q_OBJECT

private slots:
    void recipesAndNomenclatureById()
    {
        ViewLogicDb db;
        QVERIFY(db.insert("nomenclature", {{"id", 4}, {"uuid", "n4"}, {"name", "Кофе"}}));
        QVERIFY(db.insert("recipe", {{"id", 7}, {"uuid", "r7"}, {"nomenclature_id", 4}, {"price", 120}, {"quantity_in", 2}}));
        QVERIFY(db.insert("recipe", {{"id", 8}, {"uuid", "r8"}, {"nomenclature_id", 4}, {"deleted_at", 1}}));

        const Recipe recipe = RecipeLogic(7).recipe().result();
        QCOMPARE(recipe.uuid, QStringLiteral("r7"));
        QCOMPARE(recipe.price, 120);
        QCOMPARE(recipe.quantity_in, 2.0);
        QCOMPARE(NomenclatureLogic(4).nomenclature().result().name, QStringLiteral("Кофе"));
        QCOMPARE(NomenclatureLogic(4).recipeCount().result(), 2); // deleted recipes count
        QCOMPARE(NomenclatureLogic(5).recipeCount().result(), 0);

        QVERIFY(!RecipeLogic(0).recipe().result().isValid());
        QVERIFY(!NomenclatureLogic(0).nomenclature().result().isValid());
        QVERIFY(!RecipeChangeToLogic(0).recipeChangeTo().result().isValid());
    }

    void modifiersAndOptions()
    {
        ViewLogicDb db;
        QVERIFY(db.insert("recipe_change", {{"id", 1}, {"uuid", "c1"}, {"type", "change"}, {"is_active", QVariant()}}));
        QVERIFY(db.insert("recipe_change", {{"id", 2}, {"uuid", "c2"}, {"type", "change"}, {"is_active", 0}, {"deleted_at", 1}}));
        QVERIFY(db.insert("recipe_change", {{"id", 3}, {"uuid", "c3"}, {"type", "add"}}));
        QVERIFY(db.insert("recipe_change_to", {{"id", 9}, {"recipe_change_id", 3}, {"price", 40}, {"is_active", 0}}));

        const RecipeChange byUuid = RecipeChangeLogic(QStringLiteral("c1")).recipeChange().result();
        QCOMPARE(byUuid.id, 1);
        QVERIFY(byUuid.is_active); // NULL reads as active
        QCOMPARE(RecipeChangeLogic(QString()).byId(3).result().type, QStringLiteral("add"));
        QVERIFY(!RecipeChangeLogic(QStringLiteral("nope")).recipeChange().result().isValid());

        QList<int> changes = RecipeChangeLogic({}).listChangeId().result();
        std::sort(changes.begin(), changes.end());
        QCOMPARE(changes, QList<int>({1, 2}));

        const RecipeChangeTo option = RecipeChangeToLogic(9).recipeChangeTo().result();
        QCOMPARE(option.price, 40);
        QCOMPARE(option.is_active, false);
    }
};

VX4_REGISTER_TEST(TestRecipeLogic)
#include "tst_recipelogic.moc"
