#pragma once

#include "flows/flowcommandhash.h"

#include <QFuture>
#include <QList>

// Reads the command journal for commands that never finished: started and
// interrupted, or failed.
class FlowHashReader
{
public:
    // Unfinished rows, oldest first. A failed read is logged here and yields
    // an empty list.
    static QFuture<QList<FlowCommandHash>> unfinished();
};
