#pragma once

#include "appcore/appenv.h"
#include "pages/orderspage/models/sqlordersviewmodels.h"

#include <QList>

namespace QueueBench {
// Makes the busy point's current shift (BusyPoint) the environment's general shift.
void holdCurrentShift(AppEnv &env);
// Milliseconds of `runs` refreshes of the model, each waited for; empty when
// one did not end within a minute.
QList<double> refreshTimes(SqlOrdersViewModels &model, int runs);
}
