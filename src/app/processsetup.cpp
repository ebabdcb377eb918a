#include "processsetup.h"

#include "diagnostics.h"

namespace oxlconsole {

bool ProcessSetup::apply()
{
    if (!applyPlatform())
        return false;
    // Many clients never read standard error; once its pipe is full, a message would block
    // the bridge for good.
    installMessageFilter();
    return true;
}

} // namespace oxlconsole
