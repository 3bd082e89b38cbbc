// The console settings the UDP driver reads, in one place: read on the main
// thread only (the listen thread works on snapshots the driver keeps).
#pragma once

#include <cstdint>

struct UdpClientPorts {
    std::int32_t port = 0;   // "IPClientPort"; 0 means any port
    std::int32_t range = 1;  // "IPClientPortRange"
    std::int32_t mru = 0;    // "IPClientPortMRU"; -1 walks from the first port
};

UdpClientPorts udp_ReadClientPorts();
// Writes "IPClientPortMRU" back.
void udp_SaveClientPortMRU(std::int32_t mru);
std::int32_t udp_ReadDebugLevel();       // "UDPDebug"
std::uint32_t udp_ReadClientBandwidth();  // "BandwidthTargetClient"
// "IP": the address to report as the local one; null or empty when unset.
const char* udp_ReadConfiguredIp();
