#pragma once

#include <QMetaType>
#include <QSqlQuery>
#include <QString>

// Root of every record of the point database: a value that holds one row,
// copied whole and never linked to a connection.
class BaseEntity
{
    Q_GADGET
public:
    virtual ~BaseEntity() = default;
    virtual QString tableName() const = 0;
    virtual void fromQuery(const QSqlQuery &query) = 0;
    virtual bool isValid() const = 0;

protected:
    BaseEntity() = default;
    BaseEntity(const BaseEntity &) = default;
    BaseEntity &operator=(const BaseEntity &) = default;
};
