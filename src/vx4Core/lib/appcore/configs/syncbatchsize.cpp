#include "appcore/configs/syncbatchsize.h"

int SyncBatchSize::limit(int maximum) const
{
    return reduced > 0 && reduced < maximum ? reduced : maximum;
}

bool SyncBatchSize::succeeded(int sent, int maximum)
{
    const int current = limit(maximum);
    if (current >= maximum || sent < current)
        return false;
    if (++fullBatches < FullBatchesToGrow)
        return false;
    fullBatches = 0;
    reduced = 2 * current < maximum ? 2 * current : 0;
    return true;
}

void SyncBatchSize::failed(int rows)
{
    fullBatches = 0;
    if (rows > 1)
        reduced = rows / 2;
}
