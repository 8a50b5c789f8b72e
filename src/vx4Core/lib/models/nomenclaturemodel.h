#pragma once

#include "entities/nomenclature.h"
#include "models/entitylistmodel.h"

// Every nomenclature row, deleted ones included, by ascending id. Not held by the
// environment: whoever needs it creates and loads it.
class NomenclatureModel : public EntityListModel<Nomenclature>
{
    Q_OBJECT
public:
    explicit NomenclatureModel(QObject *parent = nullptr);
};
