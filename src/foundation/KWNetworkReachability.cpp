/*
 * Decides whether a host can be reached by asking several sources in turn, and the first with an
 * answer wins: an installed check, the loopback names, the network module, the interface list. The
 * host counts only for the first two; after that the answer is about the machine's connection, not
 * about that host.
 */
#include "foundation/KWNetworkReachability.h"

#include "foundation/KWNetworkModule.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

namespace {

KWNetworkReachability::Check &installedCheck()
{
    static KWNetworkReachability::Check check;
    return check;
}

bool isLoopbackHost(const QString &host)
{
    const QString name = host.toLower();
    return name == QLatin1String("localhost") || name.endsWith(QLatin1String(".localhost"))
        || name.startsWith(QLatin1String("127.")) || name == QLatin1String("::1")
        || name == QLatin1String("[::1]");
}

// Some interface other than loopback is up, running and has an address.
bool hasActiveInterface()
{
    ifaddrs *interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0)
        return false;
    bool active = false;
    for (const ifaddrs *i = interfaces; i && !active; i = i->ifa_next) {
        const bool up = (i->ifa_flags & IFF_UP) && (i->ifa_flags & IFF_RUNNING) && !(i->ifa_flags & IFF_LOOPBACK);
        // An interface may be listed without an address, so the pointer is tested before its
        // family is read.
        active = up && i->ifa_addr && (i->ifa_addr->sa_family == AF_INET || i->ifa_addr->sa_family == AF_INET6);
    }
    freeifaddrs(interfaces);
    return active;
}

} // namespace

bool KWNetworkReachability::isReachable(const QString &host)
{
    // Comes before the loopback test, so an installed check can also refuse "localhost".
    if (const Check &check = installedCheck())
        return check(host);
    if (isLoopbackHost(host))
        return true;
    if (const KWNetworkModule *module = KWNetworkModule::load()) {
        const KWNetworkModule::Reachability answer = module->reachability();
        if (answer != KWNetworkModule::Reachability::Unknown)
            return answer == KWNetworkModule::Reachability::Online;
    }
    return hasActiveInterface();
}

void KWNetworkReachability::setCheck(Check check)
{
    installedCheck() = std::move(check);
}
