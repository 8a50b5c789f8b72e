#pragma once

#include "allocationmeter.h"
#include "rawwebsocket.h"
#include "shared/memorytuning.h"

#include <QScopeGuard>
#include <QThread>
#include <QWebSocket>
#include <QWebSocketServer>
#include <QtTest>
#include <atomic>
#include <functional>
#include <memory>

// The bytes the calling thread allocates while a bare QWebSocket on it takes
// in the message that `send` writes from a handheld on a thread of its own:
// Qt's own intake of that message (reading, unmasking, converting it to the
// text it hands over), which no terminal can do without. It is the reference
// printed beside what a terminal's thread allocated while the same message
// passed; 0 when the message did not arrive.
//
// The process's allocator is tuned first as the display tunes it (and
// mesh_node): glibc's moving threshold for mapped blocks otherwise makes the
// same intake cost tens of MiB more or less from one moment to the next.
inline quint64 qtIntakeBytes(const std::function<void(RawWebSocket &)> &send, int patienceMs)
{
    MemoryTuning::returnLargeBlocks();
    QWebSocketServer server(QStringLiteral("intake"), QWebSocketServer::NonSecureMode);
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 0;
    QWebSocket *socket = nullptr; // a child of the server
    qsizetype received = -1;
    QObject::connect(&server, &QWebSocketServer::newConnection, &server, [&] {
        socket = server.nextPendingConnection();
        QObject::connect(socket, &QWebSocket::textMessageReceived, socket,
                         [&received](const QString &text) { received = text.size(); });
    });
    const quint16 port = server.serverPort();
    std::atomic<bool> go{false};
    std::atomic<bool> done{false};
    std::unique_ptr<QThread> sender(QThread::create([&] {
        RawWebSocket handheld;
        if (!handheld.open(port, patienceMs) || !QTest::qWaitFor([&] { return go.load(); }, patienceMs))
            return;
        send(handheld);
        // Kept open, its bytes flowing, until the message was taken in.
        (void)QTest::qWaitFor([&] { return done.load(); }, patienceMs);
    }));
    sender->start();
    const auto joined = qScopeGuard([&] {
        go = true;
        done = true;
        sender->wait();
    });
    if (!QTest::qWaitFor([&] { return socket != nullptr; }, patienceMs))
        return 0;
    AllocationMeter meter;
    meter.start();
    go = true;
    if (!QTest::qWaitFor([&] { return received >= 0; }, patienceMs))
        return 0;
    return meter.allocatedBytes();
}

// The most of `takes` takes of qtIntakeBytes: in what reads the bytes come
// moves the figure by tens of MiB from one take to the next; 0 when one take
// saw no message.
inline quint64 largestQtIntakeBytes(const std::function<void(RawWebSocket &)> &send, int patienceMs, int takes = 3)
{
    quint64 most = 0;
    for (int take = 0; take < takes; ++take) {
        const quint64 bytes = qtIntakeBytes(send, patienceMs);
        if (bytes == 0)
            return 0;
        most = qMax(most, bytes);
    }
    return most;
}
