#pragma once

#include "entities/recipechange.h"

#include <QFuture>
#include <QList>
#include <QString>

// Reads modifier definitions.
class RecipeChangeLogic
{
public:
    explicit RecipeChangeLogic(const QString &uuid) : m_uuid(uuid) {}

    // The modifier with the key as uuid; no row gives an invalid one.
    QFuture<RecipeChange> recipeChange() const;
    // The modifier with `id`; the key is not read.
    QFuture<RecipeChange> byId(int id) const;
    // Ids of every modifier of type "change", deleted or inactive ones too.
    QFuture<QList<int>> listChangeId() const;

private:
    QString m_uuid;
};
