#pragma once

#include "entities/keg.h"

#include <QFuture>
#include <QString>

// Reads one keg by its uuid.
class KegLogic
{
public:
    explicit KegLogic(const QString &uuid) : m_uuid(uuid) {}

    // The keg, deleted or not; an empty uuid when it is not stored.
    QFuture<Keg> keg() const;

private:
    QString m_uuid;
};
