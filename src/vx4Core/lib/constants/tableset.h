#pragma once

#include <QMetaType>
#include <QSet>
#include <QString>

// The tables a writer changed, by their TABLE_NAME constants; carried by
// AppEnv::tablesChanged so that the models of those tables reload.
using TableSet = QSet<QString>;
