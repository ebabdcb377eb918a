/*
 * Reads standard input so that another thread can end a blocked read. The reader polls standard
 * input alongside a single wake pipe, created once for the whole process. interrupt() sets Qt's
 * interruption flag and writes one byte to that pipe. The woken reader drains it, sees the flag
 * and returns 0, as at end of input.
 */
#include "standardinput.h"

#include <QThread>

#include <cerrno>
#include <mutex>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace oxlconsole {

namespace {

// A pipe whose read end becomes readable when a blocked reader is to look at its
// interruption flag.
int wakeDescriptor(int end)
{
    static int fds[2] = {-1, -1};
    static std::once_flag created;
    std::call_once(created, [] {
        // If this fails, both ends stay -1, which makes prepareInterrupt() return false.
        if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
            fds[0] = fds[1] = -1;
    });
    return fds[end];
}

void drainWakeups()
{
    char buffer[64];
    // The pipe is non-blocking, so this loop stops once it is empty instead of waiting.
    while (::read(wakeDescriptor(0), buffer, sizeof buffer) > 0) {
    }
}

} // namespace

bool StandardInput::prepareInterrupt()
{
    return wakeDescriptor(0) >= 0;
}

qint64 StandardInput::read(char *data, qint64 maxSize)
{
    QThread *self = QThread::currentThread();
    for (;;) {
        if (self->isInterruptionRequested())
            return 0;
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wakeDescriptor(0), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        // A wake-up is handled before any input, so an interruption wins even while input is also
        // ready.
        if (fds[1].revents != 0) {
            drainWakeups();
            continue;
        }
        const ssize_t count = ::read(STDIN_FILENO, data, size_t(maxSize));
        if (count >= 0)
            return count;
        if (errno != EINTR && errno != EAGAIN)
            return -1;
    }
}

bool StandardInput::closedByClient()
{
    // A pipe signals the writer's close with POLLHUP, a socket with POLLRDHUP.
#ifdef POLLRDHUP
    constexpr short hangUp = POLLHUP | POLLRDHUP;
#else
    constexpr short hangUp = POLLHUP;
#endif
    pollfd input = {STDIN_FILENO, hangUp, 0};
    // A zero timeout makes this a check that never blocks.
    return ::poll(&input, 1, 0) > 0 && (input.revents & hangUp) != 0;
}

void StandardInput::interrupt(QThread *reader)
{
    reader->requestInterruption();
    const char wake = 1;
    while (::write(wakeDescriptor(1), &wake, 1) < 0 && errno == EINTR) {
    }
}

} // namespace oxlconsole
