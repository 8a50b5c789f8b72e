#pragma once

#include "constants/tableset.h"

#include <QMetaType>

Q_DECLARE_METATYPE(TableSet)
