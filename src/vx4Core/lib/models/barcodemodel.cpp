#include "barcodemodel.h"

BarcodeModel::BarcodeModel(QObject *parent) : EntityListModel(QStringLiteral("BARCODE"), parent)
{
    setSelect(QStringLiteral("SELECT * FROM barcode WHERE deleted_at IS NULL ORDER BY id ASC;"));
    setCleanup(QStringLiteral(" DELETE  FROM barcode  WHERE deleted_at IS NOT NULL"));
    using T = Barcode;
    setRoles({
        {257, "idRole", [](const T &t) { return QVariant(t.id); }},
        {258, "menuIdRole", [](const T &t) { return QVariant(t.menu_id); }},
        {259, "barcodeRole", [](const T &t) { return QVariant(QString::fromUtf8(t.barcode)); }},
        {260, "recipeUuidRole", [](const T &t) { return QVariant(t.recipe_uuid); }},
    });
}

Barcode BarcodeModel::firstMatching(const std::function<bool(const QByteArray &)> &matches) const
{
    return findFirst([&matches](const Barcode &b) { return matches(b.barcode); });
}

Barcode BarcodeModel::getById(int id) const
{
    return findFirst([id](const Barcode &b) { return b.id == id; });
}
