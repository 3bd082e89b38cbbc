/*
 * Copies console variables into plain structs and keeps a second copy of some of them for other
 * threads. udp_RefreshLiveSettings reads the console and publishes the values into a set of
 * atomics, and udp_GetLiveSettings loads them back without touching the console. Until the first
 * publish every live value is 0, which means no debug output and no simulated faults.
 */
#include "net/udp/udp_settings.h"

#include <atomic>

#include "net/manager/net_settings.h"

UdpClientPorts udp_ReadClientPorts() {
    UdpClientPorts ports;
    ports.port = cv::IPClientPort;
    ports.range = cv::IPClientPortRange;
    ports.mru = cv::IPClientPortMRU;
    return ports;
}

void udp_SaveClientPortMRU(std::int32_t mru) { cv::IPClientPortMRU = mru; }

std::int32_t udp_ReadDebugLevel() { return cv::UDPDebug; }

std::uint32_t udp_ReadClientBandwidth() {
    // A negative setting becomes 0; cast directly, -1 would turn into 4294967295, a huge
    // bandwidth.
    return cv::BandwidthTargetClient > 0 ? static_cast<std::uint32_t>(cv::BandwidthTargetClient) : 0;
}

const char* udp_ReadConfiguredIp() { return cv::IP; }

UdpSimulation udp_ReadSimulation() {
    UdpSimulation simulation;
    simulation.packetLoss = cv::UDPSimulatePacketLoss;
    simulation.corruption = cv::UDPSimulateCorruption;
    simulation.latency = cv::UDPSimulateLatency;
    simulation.latencyVariance = cv::UDPSimulateLatencyVariance;
    simulation.spikeFrequency = cv::UDPSimulateLatencySpikeFrequency;
    simulation.spikeDuration = cv::UDPSimulateLatencySpikeDuration;
    return simulation;
}

namespace {

struct LiveSettingsStore {
    std::atomic<std::int32_t> debugLevel{0};
    std::atomic<std::int32_t> packetLoss{0};
    std::atomic<std::int32_t> corruption{0};
    std::atomic<std::int32_t> latency{0};
    std::atomic<std::int32_t> latencyVariance{0};
    std::atomic<std::int32_t> spikeFrequency{0};
    std::atomic<std::int32_t> spikeDuration{0};
};

LiveSettingsStore& Live() {
    // Built on first use, which C++ makes thread-safe, so either thread may be the first to call.
    static LiveSettingsStore store;
    return store;
}

}  // namespace

void udp_PublishLiveSettings(const UdpLiveSettings& settings) {
    LiveSettingsStore& live = Live();
    // Relaxed order keeps each value whole but does not tie them together: a reader running
    // alongside a publish can see the new latency with the old variance. A setting that must
    // change together with another would need more than this.
    constexpr auto order = std::memory_order_relaxed;
    live.debugLevel.store(settings.debugLevel, order);
    live.packetLoss.store(settings.simulation.packetLoss, order);
    live.corruption.store(settings.simulation.corruption, order);
    live.latency.store(settings.simulation.latency, order);
    live.latencyVariance.store(settings.simulation.latencyVariance, order);
    live.spikeFrequency.store(settings.simulation.spikeFrequency, order);
    live.spikeDuration.store(settings.simulation.spikeDuration, order);
}

void udp_RefreshLiveSettings() {
    UdpLiveSettings settings;
    settings.debugLevel = udp_ReadDebugLevel();
    settings.simulation = udp_ReadSimulation();
    udp_PublishLiveSettings(settings);
}

UdpLiveSettings udp_GetLiveSettings() {
    const LiveSettingsStore& live = Live();
    constexpr auto order = std::memory_order_relaxed;
    // Returned by value, so a caller that needs steady settings through one operation should load
    // once and keep the copy.
    UdpLiveSettings settings;
    settings.debugLevel = live.debugLevel.load(order);
    settings.simulation.packetLoss = live.packetLoss.load(order);
    settings.simulation.corruption = live.corruption.load(order);
    settings.simulation.latency = live.latency.load(order);
    settings.simulation.latencyVariance = live.latencyVariance.load(order);
    settings.simulation.spikeFrequency = live.spikeFrequency.load(order);
    settings.simulation.spikeDuration = live.spikeDuration.load(order);
    return settings;
}
