#include "socketwritemeter.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstddef>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

#define VX4_THREAD_VALUE static thread_local __attribute__((tls_model("initial-exec")))
VX4_THREAD_VALUE bool t_noting = false;
VX4_THREAD_VALUE std::size_t t_largestWrite = 0;
VX4_THREAD_VALUE std::size_t t_writtenBytes = 0;
#undef VX4_THREAD_VALUE

inline void noteWrite(int fd, std::size_t length)
{
    if (!t_noting)
        return;
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISSOCK(status.st_mode))
        return;
    t_writtenBytes += length;
    if (length > t_largestWrite)
        t_largestWrite = length;
}

} // namespace

// The system calls themselves, so that nothing else (the allocator
// included) runs in between.
extern "C" {

ssize_t write(int fd, const void *data, size_t length)
{
    noteWrite(fd, length);
    return ssize_t(syscall(SYS_write, fd, data, length));
}

ssize_t send(int fd, const void *data, size_t length, int flags)
{
    noteWrite(fd, length);
    return ssize_t(syscall(SYS_sendto, fd, data, length, flags, nullptr, 0));
}

ssize_t sendto(int fd, const void *data, size_t length, int flags, const struct sockaddr *to, socklen_t toLength)
{
    noteWrite(fd, length);
    return ssize_t(syscall(SYS_sendto, fd, data, length, flags, to, toLength));
}

} // extern "C"

void SocketWriteMeter::start()
{
    t_largestWrite = 0;
    t_writtenBytes = 0;
    t_noting = true;
}

void SocketWriteMeter::stop() { t_noting = false; }
quint64 SocketWriteMeter::largestWrite() const { return t_largestWrite; }
quint64 SocketWriteMeter::writtenBytes() const { return t_writtenBytes; }

bool SocketWriteMeter::active()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return false;
    QTcpSocket writer;
    writer.connectToHost(QHostAddress::LocalHost, server.serverPort());
    if (!writer.waitForConnected(5000) || !server.waitForNewConnection(5000))
        return false;
    SocketWriteMeter meter;
    meter.start();
    writer.write(QByteArray(1000, 'x'));
    const bool written = writer.waitForBytesWritten(5000);
    meter.stop();
    delete server.nextPendingConnection();
    return written && meter.largestWrite() == 1000;
}
