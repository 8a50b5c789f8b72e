#pragma once

#include "flows/flowframe.h"
#include "flows/paidreceiptguard.h"
#include "repos/entityrepo.h"
#include "shared/asyncsqlquery.h"

#include <QList>

// The one step through which a flow saves its rows: on the flow's own
// connection (a worker thread's, where EntityRepo runs at once), inside its
// transaction, every value bound. The tables replace the stored row of the
// same uuid. A row that would change what a paid receipt holds is refused
// with the flow's own message (PaidReceiptGuard) before anything is written.
// A failed statement throws its DBException into the flow body.
class BoundInsert
{
public:
    template<typename T>
    static void insert(const FlowFrame &frame, const T &entity)
    {
        insert(frame, QList<T>{entity});
    }

    template<typename T>
    static void insert(const FlowFrame &frame, const QList<T> &entities)
    {
        Q_ASSERT(!AsyncSQLQuery::isGuiThread());
        PaidReceiptGuard::check(entities, frame.refusal());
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
