// Any datagram into the service's own beacon handling: nothing may escape it, and no peer may
// ever be listed without a port to send to.
#include "support/test_service.h"

#include <QCoreApplication>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

using namespace std::chrono_literals;

std::unique_ptr<TestService> fixture;
int handled = 0;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static int appArgc = *argc;
    static QCoreApplication app(appArgc, *argv);
    fixture = std::make_unique<TestService>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray payload(reinterpret_cast<const char *>(data), qsizetype(size));
    // The last byte picks the sender, so one beacon id is heard from several addresses.
    const QHostAddress sender(quint32(0x7f000001u + (size > 0 ? data[size - 1] : 0u)));
    DiscoveryTestAccess::handleBeacon(fixture->service, payload, sender);
    for (const auto &peer : fixture->service.peers()) {
        if (peer.transferPort() <= 0)
            std::abort();
    }
    // Expire now and then, so the peer list stays as small as a real one.
    if (++handled % 512 == 0) {
        fixture->clock.advance(11s);
        DiscoveryTestAccess::removeExpiredPeers(fixture->service);
    }
    return 0;
}
