#pragma once

#include <QString>

#include <functional>

// Whether a host can be reached from here, asked before work that would
// otherwise wait on a network that is not there. Nothing is sent: a
// loopback host always can be; for any other the system's network status
// (Qt's network information, through the network module) decides, and
// where the system has no answer, whether an interface other than loopback
// is up with an address. Main thread.
class KWNetworkReachability {
public:
    using Check = std::function<bool(const QString &host)>;

    static bool isReachable(const QString &host);
    // Answers in place of the system (tests); an empty one restores it.
    static void setCheck(Check check);
};
