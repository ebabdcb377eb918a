#include "standardoutput.h"

#include <atomic>
#include <cerrno>

namespace oxlconsole {

namespace {

std::atomic<bool> writeFailed{false};

} // namespace

bool StandardOutput::failed()
{
    return writeFailed.load();
}

// A client that closed its end no longer reads: nothing it would have read is lost. A pipe
// says so with EPIPE (the Windows runtime too), a socket also with a reset when it held
// unread bytes, or as not connected once shut down.
void StandardOutput::recordFailure(int error)
{
    switch (error) {
    case EPIPE:
    case ECONNRESET:
    case ENOTCONN:
#ifdef ESHUTDOWN
    case ESHUTDOWN:
#endif
        break;
    default:
        writeFailed = true;
    }
}

} // namespace oxlconsole
