#pragma once

#include <QtGlobal>

class QObject;

// A number that names one connection for as long as the process runs. Work
// that runs later for a connection (in its turn, once a job ends) keeps this
// instead of the socket, which may be released meanwhile; a connection made
// later at the same address gets a number of its own, so nothing counted
// for a closed one is ever taken for it.
class WebSocketConnectionId
{
public:
    // The connection's number, given it at the first call; 0 for null. Called
    // only while the connection is alive.
    static quint64 of(const QObject *connection);
};
