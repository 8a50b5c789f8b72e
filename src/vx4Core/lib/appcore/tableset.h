#pragma once

#include <QMetaType>
#include <QSet>
#include <QString>

// Names of database tables whose rows changed ("order", "receipt_item", ...),
// by the entities' TABLE_NAME constants.
using TableSet = QSet<QString>;

Q_DECLARE_METATYPE(TableSet)
