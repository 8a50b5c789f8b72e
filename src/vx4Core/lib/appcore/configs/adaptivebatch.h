#pragma once

// How many journal rows the HTTP synchronisation sends in one request. A
// failed request halves the batch; twenty full batches in a row at the
// reduced size double it again, up to the configured maximum. Never stored:
// every start begins at the maximum.
class AdaptiveBatch
{
public:
    // The rows to send now, given the configured maximum.
    int limit(int maximum) const;
    // After a successful request of `sent` rows. True when the limit grew.
    bool succeeded(int sent, int maximum);
    // After a request of `rows` rows failed with a transient error.
    void failed(int rows);

    int batchRows = 0;   // 0 or outside 1..maximum-1: the maximum is in force
    int fullBatches = 0; // consecutive full batches at the reduced size

    static constexpr int FullBatchesToGrow = 20;
};
