#pragma once

#include <QMetaType>
#include <QSet>
#include <QString>

// Names of database tables whose rows changed ("order", "receipt_item", ...).
using TableSet = QSet<QString>;

Q_DECLARE_METATYPE(TableSet)
