#pragma once

#include "entities/table.h"

#include <QFuture>
#include <QString>

// Reads one restaurant table by its uuid.
class TableLogic
{
public:
    explicit TableLogic(const QString &uuid) : m_uuid(uuid) {}

    // The first table with the key as uuid, deleted or not; no row gives an
    // invalid Table.
    QFuture<Table> tableLogic() const;

private:
    QString m_uuid;
};
