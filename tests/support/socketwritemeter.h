#pragma once

#include <QtGlobal>

// Notes the largest piece of data the calling thread handed to a socket in
// one call (write, send or sendto on a socket descriptor), by interposing
// those calls in the test program. Says how a writer feeds the network,
// whatever the machine's speed: one that hands a whole large message to
// the kernel at once shows as one call of its size.
//
// Only the thread that called start() is noted, until stop(). A program
// measures with it by linking vx4SocketWriteMeter.
class SocketWriteMeter
{
public:
    void start();
    void stop();

    // Since start(): the largest length asked for in one call, and how many
    // bytes all the calls asked for.
    quint64 largestWrite() const;
    quint64 writtenBytes() const;

    // Whether the interposition reaches Qt's network code: a meter that
    // notes nothing can't pass a check.
    static bool active();
};
