#pragma once

// Received batches are written into the point database one at a time in
// this process: a peer's or a handheld's sync (tables and journal), the
// MQTT service's batches and the tables of the server's answer. Each holds
// the database's write lock for as long as its rows take, which for a large
// batch is far longer than the busy timeout another writer waits; taken in
// turn, none of them fails for another's size. Hold one for the whole of a
// batch. The turn is taken again freely on the thread that holds it. A
// thread of the global pool gives its place in the pool up while it waits,
// so that waiting batches do not keep the pool's other work out. Under a
// BatchGiveUp whose time passes while it waits, it throws as a
// BatchTransaction does.
class ReceivedWriteTurn
{
public:
    ReceivedWriteTurn();
    ~ReceivedWriteTurn();
    ReceivedWriteTurn(const ReceivedWriteTurn &) = delete;
    ReceivedWriteTurn &operator=(const ReceivedWriteTurn &) = delete;
};
