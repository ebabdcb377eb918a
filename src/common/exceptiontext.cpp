#include "exceptiontext.h"

#include <typeinfo>

namespace oxlconsole {

const char *exceptionText(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &e) {
        // The library's own name for a plain std::exception would tell the client nothing.
        return typeid(e) == typeid(std::exception) ? "Unknown exception" : e.what();
    } catch (...) {
        return "Unknown exception";
    }
}

} // namespace oxlconsole
