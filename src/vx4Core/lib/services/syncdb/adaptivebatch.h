#pragma once

// How many journal rows an upload carries: halved after a transient transport
// failure, doubled again after every 20 full batches, never above the
// configured maximum. A stored 0 stands for the maximum.
struct AdaptiveBatch
{
    int batchRows = 0;
    int fullBatches = 0;

    int size(int max) const { return batchRows > 0 && batchRows < max ? batchRows : max; }

    void grow(int sent, int max)
    {
        const int current = size(max);
        if (current >= max || sent < current)
            return;
        if (++fullBatches < 20)
            return;
        fullBatches = 0;
        batchRows = 2 * current < max ? 2 * current : 0;
    }

    void shrink(int sent)
    {
        fullBatches = 0;
        if (sent > 1)
            batchRows = sent / 2;
    }
};
