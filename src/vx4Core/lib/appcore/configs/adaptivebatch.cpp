#include "appcore/configs/adaptivebatch.h"

int AdaptiveBatch::limit(int maximum) const
{
    return batchRows > 0 && batchRows < maximum ? batchRows : maximum;
}

bool AdaptiveBatch::succeeded(int sent, int maximum)
{
    const int current = limit(maximum);
    if (current >= maximum || sent < current)
        return false;
    if (++fullBatches < FullBatchesToGrow)
        return false;
    fullBatches = 0;
    batchRows = 2 * current < maximum ? 2 * current : 0;
    return true;
}

void AdaptiveBatch::failed(int rows)
{
    fullBatches = 0;
    if (rows > 1)
        batchRows = rows / 2;
}
