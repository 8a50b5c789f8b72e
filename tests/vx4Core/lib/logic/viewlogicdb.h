#pragma once

#include "pointdbfixture.h"

#include <QString>
#include <QVariantMap>

// A migrated point.db for the query tests. insert() fills the NOT NULL
// columns of its table with plain defaults, which `values` override.
class ViewLogicDb : public PointDbFixture
{
public:
    ViewLogicDb() : PointDbFixture(PointDbFixture::Migrated) {}

    // False (with a warning) when the row could not be written.
    bool insert(const QString &table, const QVariantMap &values) const;
};
