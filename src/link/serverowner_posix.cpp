#include "serverowner.h"

#include <QLocalSocket>

#include <fstream>

#include <sys/socket.h>
#include <unistd.h>

namespace oxlconsole {

namespace {

// Inside a user namespace every user that it does not map shows as the overflow user, the
// bridge's own among them: that id names a real user only where the namespace maps it.
bool isUnmappedOverflow(uid_t user)
{
#ifdef Q_OS_LINUX
    unsigned long overflow = 65534;
    std::ifstream("/proc/sys/kernel/overflowuid") >> overflow;
    if (user != overflow)
        return false;
    std::ifstream map("/proc/self/uid_map");
    unsigned long inside = 0, outside = 0, count = 0;
    while (map >> inside >> outside >> count) {
        if (user >= inside && user - inside < count)
            return false;
    }
    return true;
#else
    Q_UNUSED(user);
    return false;
#endif
}

} // namespace

// The kernel records the server's credentials when it starts listening; the server cannot
// change what the bridge reads here afterwards.
bool ServerOwner::isAccepted(const QLocalSocket *socket)
{
    const int descriptor = int(socket->socketDescriptor());
#ifdef Q_OS_LINUX
    ucred peer = {};
    socklen_t size = sizeof peer;
    if (::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer)
        return false;
    return isAcceptedUser(peer.uid);
#else
    uid_t user;
    gid_t group;
    if (::getpeereid(descriptor, &user, &group) != 0)
        return false;
    return isAcceptedUser(user);
#endif
}

bool ServerOwner::isAcceptedUser(uid_t user)
{
    return (user == ::geteuid() || user == 0) && !isUnmappedOverflow(user);
}

} // namespace oxlconsole
