// Linked into every test executable. A test that opens sockets must never run where it could
// reach a real network (discovery beacons to broadcast and multicast addresses), so it refuses
// to start unless every address it can see is loopback or on the private test LAN.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <cstdio>
#include <cstdlib>

namespace {

bool isSafeAddress(const sockaddr *address)
{
    if (address == nullptr)
        return true;
    if (address->sa_family == AF_INET) {
        const auto ip = ntohl(reinterpret_cast<const sockaddr_in *>(address)->sin_addr.s_addr);
        const bool loopback = (ip >> 24) == 127;
        const bool testLan = (ip >> 17) == (0xC612'0000u >> 17); // 198.18.0.0/15
        return loopback || testLan;
    }
    if (address->sa_family == AF_INET6) {
        const auto &bytes = reinterpret_cast<const sockaddr_in6 *>(address)->sin6_addr;
        const bool linkLocal = bytes.s6_addr[0] == 0xfe && (bytes.s6_addr[1] & 0xc0) == 0x80;
        return IN6_IS_ADDR_LOOPBACK(&bytes) || linkLocal;
    }
    return true;
}

bool onlySafeAddresses()
{
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;
    bool safe = true;
    for (auto *entry = list; entry != nullptr; entry = entry->ifa_next)
        safe = safe && isSafeAddress(entry->ifa_addr);
    freeifaddrs(list);
    return safe;
}

const bool guarded = [] {
    if (!onlySafeAddresses()) {
        std::fputs("refusing to run: this network namespace reaches a real network; "
                   "start tests through scripts/in-netns\n",
                   stderr);
        std::_Exit(77);
    }
    return true;
}();

} // namespace
