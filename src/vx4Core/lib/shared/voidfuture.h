#pragma once

#include <QFuture>

// What the journal model's slots and the peer message handler return.
using VoidFuture = QFuture<void>;
