#pragma once

#include "entities/keg.h"
#include "entities/tap.h"

#include <QFuture>
#include <QString>

// Reads one beer tap, by its text id, and the live keg on it.
class TapLogic
{
public:
    explicit TapLogic(QString id) : m_id(std::move(id)) {}

    // The tap, deleted or not; an empty id when there is none.
    QFuture<Tap> tap() const;
    // The live keg on the tap; an empty uuid when the tap is free or unknown.
    QFuture<Keg> keg() const;

private:
    QString m_id;
};
