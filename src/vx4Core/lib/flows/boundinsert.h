#pragma once

#include "entities/entityengine.h"
#include "entities/syncentityv2.h"
#include "entities/syncentityv3.h"
#include "repos/entityrepo.h"
#include "shared/asyncsqlquery.h"

#include <QList>
#include <QStringList>

// Writes gadget records on the calling thread's connection with every value
// bound: what a caller or a peer typed (a guest's name, a comment, a marking
// code) never becomes SQL text. The tables replace the stored row of the same
// uuid. A failed statement throws its DBException.
class BoundInsert
{
public:
    template<typename T>
    static void insert(const T &entity)
    {
        const QStringList columns = entity.columns();
        const QVariantList values = entity.sqlBindValues();
        QStringList marks;
        SqlBinds binds;
        for (const QVariant &value : values) {
            marks.append(QStringLiteral("?"));
            binds.append({QString(), value});
        }
        AsyncSQLQuery::runQuery(EntityRepo::statement(entity.tableName(), columns,
                                                      QLatin1Char('(') + marks.join(QLatin1Char(','))
                                                          + QLatin1Char(')')),
                                binds);
    }

    template<typename T>
    static void insert(const QList<T> &entities)
    {
        for (const T &entity : entities)
            insert(entity);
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
