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

// The network simulation settings, all 0 by default.
struct UdpSimulation {
    std::int32_t packetLoss = 0;       // "UDPSimulatePacketLoss": % of received frames dropped
    std::int32_t corruption = 0;       // "UDPSimulateCorruption": % of sent datagrams damaged
    std::int32_t latency = 0;          // "UDPSimulateLatency": ms added to every frame
    std::int32_t latencyVariance = 0;  // "UDPSimulateLatencyVariance": up to this many ms more
    std::int32_t spikeFrequency = 0;   // "UDPSimulateLatencySpikeFrequency": ms between spikes
    std::int32_t spikeDuration = 0;    // "UDPSimulateLatencySpikeDuration": ms a spike adds

    bool LatencyOn() const { return latency != 0 || latencyVariance != 0 || spikeFrequency != 0; }
};
UdpSimulation udp_ReadSimulation();

// What the connections and the send path read on either thread: a snapshot
// the main thread publishes from the console settings (the driver does at
// each update; tests publish their own).
struct UdpLiveSettings {
    std::int32_t debugLevel = 0;
    UdpSimulation simulation;
};
void udp_PublishLiveSettings(const UdpLiveSettings& settings);
// Reads the console and publishes it.
void udp_RefreshLiveSettings();
UdpLiveSettings udp_GetLiveSettings();
