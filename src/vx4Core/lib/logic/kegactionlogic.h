#pragma once

#include "entities/kegaction.h"

#include <QFuture>
#include <QString>

// Reads one row of the keg journal by its uuid.
class KegActionLogic
{
public:
    explicit KegActionLogic(const QString &uuid) : m_uuid(uuid) {}

    // Deleted rows are found too: the entity updater merges against them.
    // No row: an empty uuid.
    QFuture<KegAction> kegAction() const;

private:
    QString m_uuid;
};
