#pragma once

#include "repos/entityrepo.h"
#include "shared/asyncsqlquery.h"

#include <QList>

// Writes records inside a flow: on the flow's own connection (a worker
// thread's, where EntityRepo runs at once), inside its transaction, every value
// bound. The tables replace the stored row of the same uuid. A failed
// statement throws its DBException into the flow body.
class BoundInsert
{
public:
    template<typename T>
    static void insert(const T &entity)
    {
        Q_ASSERT(!AsyncSQLQuery::isGuiThread());
        EntityRepo::insert(entity).waitForFinished();
    }

    template<typename T>
    static void insert(const QList<T> &entities)
    {
        Q_ASSERT(!AsyncSQLQuery::isGuiThread());
        EntityRepo::insert(entities).waitForFinished();
    }

    // Marks every property of a newly made record changed, so that its
    // journal body carries the whole row.
    template<typename T>
    static void markAllChanged(T &entity)
    {
        const QMetaObject &meta = T::staticMetaObject;
        const int count = meta.propertyCount() - meta.propertyOffset();
        entity.changed_mask = count >= 64 ? qint64(-1) : qint64((quint64(1) << count) - 1);
    }
};
