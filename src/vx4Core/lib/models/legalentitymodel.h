#pragma once

#include "entities/legalentity.h"
#include "models/entitylistmodel.h"

// The legal entities not marked deleted, by ascending id.
class LegalEntityModel : public EntityListModel<LegalEntity>
{
    Q_OBJECT
public:
    explicit LegalEntityModel(QObject *parent = nullptr);

    LegalEntity getByUuid(const QString &uuid) const;
    LegalEntity getById(int id) const;
};
