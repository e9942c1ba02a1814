// Any datagram into beacon decoding and the peer table: nothing may escape it, and no peer may
// ever be listed without a port to send to.
#include "services/beacon.h"
#include "services/peer_table.h"

#include <cstdint>
#include <cstdlib>

namespace {

using namespace std::chrono_literals;

PeerTable table;
QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000);
int handled = 0;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray payload(reinterpret_cast<const char *>(data), qsizetype(size));
    // The last byte picks the sender, so one beacon id is heard from several addresses.
    const QHostAddress sender(quint32(0x7f000001u + (size > 0 ? data[size - 1] : 0u)));
    if (auto peer = Beacon::decode(payload, sender, now))
        table.upsert(std::move(*peer));
    for (const auto &peer : table.sorted()) {
        if (peer.transferPort() <= 0)
            std::abort();
    }
    // Expire now and then, so the table stays as small as a real one.
    if (++handled % 512 == 0) {
        now = now.addSecs(11);
        table.expire(now);
    }
    return 0;
}
