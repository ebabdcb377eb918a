/*
 * Gives the bridge a standard output that the test reads back, either a pipe or a loopback TCP
 * connection. The constructor makes both ends and sets the read end non-blocking. start() points
 * the test's own descriptor 1 at the write end just while the bridge starts, so the bridge
 * inherits it, then restores descriptor 1 and closes the test's copy. read() drains whatever is
 * waiting and returns everything gathered so far, pending() counts unread bytes, and close() drops
 * the read end.
 */
#include "outputpipe.h"

#include "bridgeprocess.h"

#include <cstdio>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Both ends of a connection over the loopback, in fds.
bool connectOverLoopback(int fds[2])
{
    // The address has port zero, so bind lets the kernel pick a free port, which getsockname then
    // reads back for connect.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    fds[0] = fds[1] = -1;
    if (listener >= 0 && ::bind(listener, reinterpret_cast<sockaddr *>(&address), size) == 0
        && ::listen(listener, 1) == 0 && ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &size) == 0) {
        fds[1] = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fds[1] >= 0 && ::connect(fds[1], reinterpret_cast<sockaddr *>(&address), size) == 0)
            fds[0] = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    }
    if (listener >= 0)
        ::close(listener);
    return fds[0] >= 0;
}

} // namespace

OutputPipe::OutputPipe(Kind kind)
{
    int fds[2];
    // On failure both ends stay -1.
    if (kind == TcpConnection ? !connectOverLoopback(fds) : ::pipe2(fds, O_CLOEXEC) != 0)
        return;
    m_readEnd = fds[0];
    m_writeEnd = fds[1];
    ::fcntl(m_readEnd, F_SETFL, O_NONBLOCK);
    if (kind == NonBlockingPipe)
        ::fcntl(m_writeEnd, F_SETFL, O_NONBLOCK);
}

OutputPipe::~OutputPipe()
{
    close();
    if (m_writeEnd >= 0)
        ::close(m_writeEnd);
}

void OutputPipe::close()
{
    if (m_readEnd >= 0)
        ::close(m_readEnd);
    m_readEnd = -1;
}

void OutputPipe::start(BridgeProcess &bridge)
{
    // Flushed first so that the test's buffered output does not land in the pipe.
    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    ::dup2(m_writeEnd, STDOUT_FILENO);
    // Forwarded output makes the child write to the parent's descriptor 1, which at this moment is
    // the write end.
    bridge.process.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    bridge.start();
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    ::close(m_writeEnd);
    m_writeEnd = -1;
}

int OutputPipe::pending() const
{
    int count = 0;
    // Gives -1 when the ioctl fails, as it does once close() has set the read end to -1.
    return ::ioctl(m_readEnd, FIONREAD, &count) == 0 ? count : -1;
}

QByteArray OutputPipe::read()
{
    char buffer[64 * 1024];
    ssize_t count;
    while (m_readEnd >= 0 && (count = ::read(m_readEnd, buffer, sizeof buffer)) > 0)
        m_arrived.append(buffer, int(count));
    return m_arrived;
}
