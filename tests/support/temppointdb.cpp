#include "temppointdb.h"

#include "shared/dbconnectionregistry.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QtDebug>

TempPointDb::TempPointDb()
{
    m_db.run();
}

bool TempPointDb::exec(const QString &sql) const
{
    QSqlQuery query(DbConnectionRegistry::instance()->database());
    if (query.exec(sql))
        return true;
    qWarning() << "statement failed:" << query.lastError().text() << sql;
    return false;
}

QVariant TempPointDb::scalar(const QString &sql) const
{
    QSqlQuery query(DbConnectionRegistry::instance()->database());
    if (!query.exec(sql) || !query.next())
        return {};
    return query.value(0);
}
