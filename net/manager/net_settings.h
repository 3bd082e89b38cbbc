// The networking settings (rows of the engine variable table): traces, the
// UDP driver's address, ports and bandwidth, and the simulated bad line.
#pragma once

#include <cstdint>

#include "core/console/engine_var_table.h"

namespace cv {

extern const char* IP;
extern std::int32_t UDPDebug;
extern std::int32_t DisableConnectionTimeout;
// The local connection counts as remote while set.
extern std::int32_t ForceRemote;
extern std::int32_t LocalDebug;
extern std::int32_t TransportDebug;
extern std::int32_t ParseNet_Incoming;
extern std::int32_t ParseNet_Outgoing;
extern std::int32_t ParseNet;
extern std::int32_t DebugPackets;
extern std::int32_t ShowConnStats;
// Percentage of received packets dropped on purpose.
extern float DropRate;
extern std::int32_t IPClientPort;
extern std::int32_t IPClientPortRange;
extern std::int32_t IPClientPortMRU;
// Bits per second.
extern std::int32_t BandwidthTargetClient;
extern std::int32_t UDPSimulateLatency;
extern std::int32_t UDPSimulateLatencyVariance;
extern std::int32_t UDPSimulateLatencySpikeFrequency;
extern std::int32_t UDPSimulateLatencySpikeDuration;
extern std::int32_t UDPSimulatePacketLoss;
extern std::int32_t UDPSimulateCorruption;

}  // namespace cv

EngineVarRows GetNetSettingRows();
