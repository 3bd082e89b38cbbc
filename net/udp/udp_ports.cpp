/*
 * Picks the local port for each bind attempt from a configured range. udp_FirstClientPort gives
 * the opening choice and udp_NextClientPort follows each failed bind, both advancing the MRU in
 * the caller's struct, and a result of 0 leaves the choice to the system.
 */
#include "net/udp/udp_ports.h"

#include "core/base/random.h"

namespace {

constexpr std::int32_t kLastPort = 65535;

bool HasClientPort(const UdpClientPorts& ports) { return ports.port > 0 && ports.port <= kLastPort; }

std::int32_t LastPortOfRange(const UdpClientPorts& ports) {
    // Summed in 64 bits because port plus range can overflow 32. Port 65530 with a range of 10
    // ends at 65535, not 65539.
    const std::int64_t last = std::int64_t{ports.port} + ports.range - 1;
    return last > kLastPort ? kLastPort : static_cast<std::int32_t>(last);
}

void SetMru(UdpClientPorts& ports, std::int32_t port, bool* mruChanged) {
    if (mruChanged) *mruChanged = *mruChanged || ports.mru != port;
    ports.mru = port;
}

}  // namespace

std::int32_t udp_FirstClientPort(UdpClientPorts& ports, bool* mruChanged) {
    if (mruChanged) *mruChanged = false;
    if (!HasClientPort(ports)) return 0;
    if (ports.range <= 1 || ports.mru == -1) return ports.port;
    const std::int32_t last = LastPortOfRange(ports);
    if (ports.mru == 0) {
        // The random pick is not stored as the MRU, so if it fails the walk starts at the first
        // port.
        const auto span = static_cast<std::uint32_t>(last - ports.port + 1);
        return ports.port + static_cast<std::int32_t>(rnd_NextBelow(span));
    }
    std::int32_t port = ports.mru + 1;
    if (ports.mru < ports.port || ports.mru >= last) port = ports.port;
    SetMru(ports, port, mruChanged);
    return port;
}

std::int32_t udp_NextClientPort(UdpClientPorts& ports, std::int32_t attempts, bool* mruChanged) {
    if (mruChanged) *mruChanged = false;
    // The first try counts as an attempt: a range of 10 allows attempts 1 to 9 here.
    if (!HasClientPort(ports) || attempts >= ports.range) return 0;
    const std::int32_t last = LastPortOfRange(ports);
    if (ports.mru == -1) {
        const std::int64_t port = std::int64_t{ports.port} + attempts;
        return port <= last ? static_cast<std::int32_t>(port) : 0;
    }
    std::int32_t port = ports.mru + 1;
    if (ports.mru < ports.port || ports.mru >= last) port = ports.port;
    SetMru(ports, port, mruChanged);
    return port;
}
