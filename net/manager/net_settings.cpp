/*
 * Defines the networking variables with their defaults and ties each to a console name through a
 * table of rows. Other code, such as the net manager, reads the variables directly, while the
 * table holds their addresses. A new setting therefore needs its definition here, its declaration
 * in the header and a row.
 */
#include "net/manager/net_settings.h"

namespace cv {

const char* IP = nullptr;
std::int32_t UDPDebug = 0;
std::int32_t DisableConnectionTimeout = 0;
std::int32_t ForceRemote = 0;
std::int32_t LocalDebug = 0;
std::int32_t TransportDebug = 0;
std::int32_t ParseNet_Incoming = 0;
std::int32_t ParseNet_Outgoing = 0;
std::int32_t ParseNet = 0;
std::int32_t DebugPackets = 0;
std::int32_t ShowConnStats = 0;
// Zero lies below the threshold in CNetMgr::GetPacket, so no packet is dropped by default.
float DropRate = 0.0f;
std::int32_t IPClientPort = 0;
std::int32_t IPClientPortRange = 1;
std::int32_t IPClientPortMRU = 0;
// 256000 bits per second is 32000 bytes per second.
std::int32_t BandwidthTargetClient = 256000;
std::int32_t UDPSimulateLatency = 0;
std::int32_t UDPSimulateLatencyVariance = 0;
std::int32_t UDPSimulateLatencySpikeFrequency = 0;
std::int32_t UDPSimulateLatencySpikeDuration = 0;
std::int32_t UDPSimulatePacketLoss = 0;
std::int32_t UDPSimulateCorruption = 0;

}  // namespace cv

namespace {

// Each row's helper must fit the variable's type: text for IP, float for DropRate, integer for the
// others. The leading numbers have gaps, 8 being followed by 12, so they are not positions in this
// array. Rows keep pointers, which is why the variables need static storage.
constexpr EngineVarRow kRows[] = {
    EngineTextVar(0, "IP", &cv::IP),
    EngineIntVar(7, "UDPDebug", &cv::UDPDebug),
    EngineIntVar(8, "DisableConnectionTimeout", &cv::DisableConnectionTimeout),
    EngineIntVar(12, "ForceRemote", &cv::ForceRemote, kEngineVarNotFromCommandLine),
    EngineIntVar(14, "LocalDebug", &cv::LocalDebug),
    EngineIntVar(15, "TransportDebug", &cv::TransportDebug),
    EngineIntVar(16, "ParseNet_Incoming", &cv::ParseNet_Incoming),
    EngineIntVar(17, "ParseNet_Outgoing", &cv::ParseNet_Outgoing),
    EngineIntVar(18, "ParseNet", &cv::ParseNet),
    EngineIntVar(26, "DebugPackets", &cv::DebugPackets),
    EngineIntVar(46, "ShowConnStats", &cv::ShowConnStats, kEngineVarNotFromCommandLine),
    EngineFloatVar(59, "DropRate", &cv::DropRate),
    EngineIntVar(79, "IPClientPort", &cv::IPClientPort),
    EngineIntVar(80, "IPClientPortRange", &cv::IPClientPortRange),
    EngineIntVar(81, "IPClientPortMRU", &cv::IPClientPortMRU),
    EngineIntVar(82, "BandwidthTargetClient", &cv::BandwidthTargetClient),
    EngineIntVar(85, "UDPSimulateLatency", &cv::UDPSimulateLatency),
    EngineIntVar(86, "UDPSimulateLatencyVariance", &cv::UDPSimulateLatencyVariance),
    EngineIntVar(87, "UDPSimulateLatencySpikeFrequency", &cv::UDPSimulateLatencySpikeFrequency),
    EngineIntVar(88, "UDPSimulateLatencySpikeDuration", &cv::UDPSimulateLatencySpikeDuration),
    EngineIntVar(89, "UDPSimulatePacketLoss", &cv::UDPSimulatePacketLoss),
    EngineIntVar(90, "UDPSimulateCorruption", &cv::UDPSimulateCorruption),
};

}  // namespace

EngineVarRows GetNetSettingRows() { return MakeEngineVarRows("net", kRows); }
