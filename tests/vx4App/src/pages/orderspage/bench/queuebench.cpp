#include "queuebench.h"

#include "benchfigures.h"
#include "busypointdb.h"
#include "entities/shift.h"

#include <QElapsedTimer>

void QueueBench::holdCurrentShift(AppEnv &env)
{
    Shift shift;
    shift.uuid = BusyPoint::currentShiftUuid();
    shift.type = Shift::GENERAL;
    shift.created_at = 1;
    env.generalShift.set(shift);
}

QList<double> QueueBench::refreshTimes(SqlOrdersViewModels &model, int runs)
{
    QList<double> times;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        const VoidFuture done = model.update();
        if (!BenchFigures::spinUntil([&] { return done.isFinished(); }, 60000))
            return {};
        times.append(timer.nsecsElapsed() / 1e6);
    }
    return times;
}
