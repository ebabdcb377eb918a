#include "exceptionguard.h"

#include "exceptiontext.h"
#include "standardoutput.h"

#include <cstring>

namespace oxlconsole {

int runGuarded(const std::function<int()> &body)
{
    try {
        return body();
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        const char *text = exceptionText(failure);
        StandardOutput::write(text, qint64(std::strlen(text)));
        // A bridge that failed must not look to its client as if it had ended well.
        return 1;
    }
}

} // namespace oxlconsole
