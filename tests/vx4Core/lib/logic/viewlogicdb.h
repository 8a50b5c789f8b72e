#pragma once

#include "pointdbfixture.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QVariantMap>

// A migrated point.db for the query tests. insert() fills the NOT NULL
// columns of its table with plain defaults, which `values` override.
class ViewLogicDb : public PointDbFixture
{
public:
    ViewLogicDb() : PointDbFixture(PointDbFixture::Migrated) {}

    using Rows = QList<QPair<QString, QVariantMap>>;

    // False (with a warning) when the row could not be written.
    bool insert(const QString &table, const QVariantMap &values) const;
    // Table and values of each row, in order; stops at the first failure.
    bool insertAll(const Rows &rows) const;
};
