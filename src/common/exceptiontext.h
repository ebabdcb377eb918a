#ifndef OXLCONSOLE_EXCEPTIONTEXT_H
#define OXLCONSOLE_EXCEPTIONTEXT_H

#include <exception>

namespace oxlconsole {

// What the client reads of a failure that ended the bridge: the exception's own description,
// or "Unknown exception" for one that has none (a plain std::exception) or is no standard
// exception at all. Valid while failure is held.
const char *exceptionText(const std::exception_ptr &failure);

} // namespace oxlconsole

#endif
