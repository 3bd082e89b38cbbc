#include "core/console/engine_var_table.h"

#include "core/console/engine_vars.h"

namespace {

// Rows with one target each; flag 1: not settable from the command line.
constexpr ConsoleVarDecl IntVar(const char* name, std::int32_t* target, std::uint32_t flags = 0) {
    return {name, nullptr, target, nullptr, nullptr, flags};
}
constexpr ConsoleVarDecl FloatVar(const char* name, float* target, std::uint32_t flags = 0) {
    return {name, target, nullptr, nullptr, nullptr, flags};
}
constexpr ConsoleVarDecl TextVar(const char* name, const char** target, std::uint32_t flags = 0) {
    return {name, nullptr, nullptr, nullptr, target, flags};
}

const ConsoleVarDecl kEngineVars[] = {
    TextVar("IP", &cv::IP),
    IntVar("RenderEnable", &cv::RenderEnable),
    IntVar("CursorCenter", &cv::CursorCenter),
    IntVar("PrefetchAssets", &cv::PrefetchAssets),
    IntVar("ShowLoadTimings", &cv::ShowLoadTimings),
    IntVar("STracePackets", &cv::STracePackets),
    IntVar("DelimitPackets", &cv::DelimitPackets),
    IntVar("UDPDebug", &cv::UDPDebug),
    IntVar("DisableConnectionTimeout", &cv::DisableConnectionTimeout),
    IntVar("UpdateRate", &cv::UpdateRate),
    IntVar("InputDebug", &cv::InputDebug),
    IntVar("InputBuffer", &cv::InputBuffer),
    IntVar("ForceRemote", &cv::ForceRemote, 1),
    IntVar("DebugLevel", &cv::DebugLevel),
    IntVar("LocalDebug", &cv::LocalDebug),
    IntVar("TransportDebug", &cv::TransportDebug),
    IntVar("ParseNet_Incoming", &cv::ParseNet_Incoming),
    IntVar("ParseNet_Outgoing", &cv::ParseNet_Outgoing),
    IntVar("ParseNet", &cv::ParseNet),
    IntVar("NetMinUnguaranteedPeriod", &cv::NetMinUnguaranteedPeriod),
    IntVar("NetMaxUnguaranteedPeriod", &cv::NetMaxUnguaranteedPeriod),
    IntVar("ClientSleepMS", &cv::ClientSleepMS),
    IntVar("ShowTickCounts", &cv::ShowTickCounts),
    IntVar("Prediction", &cv::Prediction, 1),
    IntVar("PredictionLines", &cv::PredictionLines, 1),
    IntVar("DebugStrings", &cv::DebugStrings),
    IntVar("DebugPackets", &cv::DebugPackets),
    IntVar("CollideParticles", &cv::CollideParticles),
    IntVar("SoundShowCounts", &cv::SoundShowCounts),
    IntVar("SoundShowHWCounts", &cv::SoundShowHWCounts),
    IntVar("SoundUseHWChannels", &cv::SoundUseHWChannels),
    IntVar("SoundReportPlaySounds", &cv::SoundReportPlaySounds),
    FloatVar("SoundSetBGMVolume", &cv::SoundSetBGMVolume),
    IntVar("SoundReportPerfDroppedSounds", &cv::SoundReportPerfDroppedSounds),
    IntVar("SoundDebugLevel", &cv::SoundDebugLevel),
    IntVar("AlwaysFlushLog", &cv::AlwaysFlushLog),
    IntVar("ShowFrameRate", &cv::ShowFrameRate),
    IntVar("NumConsoleLines", &cv::NumConsoleLines),
    IntVar("ScreenWidth", &cv::ScreenWidth),
    IntVar("ScreenHeight", &cv::ScreenHeight),
    IntVar("BitDepth", &cv::BitDepth),
    IntVar("SoundEnable", &cv::SoundEnable),
    IntVar("ShowClassTicks", &cv::ShowClassTicks),
    TextVar("ShowClassTicksSpecific", &cv::ShowClassTicksSpecific),
    IntVar("ShowGameTime", &cv::ShowGameTime),
    IntVar("ShowFileAccess", &cv::ShowFileAccess),
    IntVar("ShowConnStats", &cv::ShowConnStats, 1),
    IntVar("PausePhysics", &cv::PausePhysics),
    IntVar("PhysicsClientUpdateRate", &cv::PhysicsClientUpdateRate),
    IntVar("PhysicsServerUpdateRate", &cv::PhysicsServerUpdateRate),
    IntVar("PhysicsMaxSteps", &cv::PhysicsMaxSteps),
    IntVar("SoundMaxHardwareSounds", &cv::SoundMaxHardwareSounds),
    IntVar("SoundUseSecondaryReverbs", &cv::SoundUseSecondaryReverbs),
    IntVar("SoundMaxImpactSoundLimit", &cv::SoundMaxImpactSoundLimit),
    IntVar("SoundEnableEAXReverb", &cv::SoundEnableEAXReverb),
    IntVar("SoundFilterDeferChanges", &cv::SoundFilterDeferChanges),
    IntVar("SoundUseLocDeferBuffers", &cv::SoundUseLocDeferBuffers),
    IntVar("BackgroundResourceLoading", &cv::BackgroundResourceLoading),
    FloatVar("MaxFPS", &cv::MaxFPS),
    FloatVar("DropRate", &cv::DropRate),
    FloatVar("DebugMaxPos", &cv::DebugMaxPos),
    FloatVar("MaxExtrapolateTime", &cv::MaxExtrapolateTime, 1),
    FloatVar("MaxExtrapolateDist", &cv::MaxExtrapolateDist, 1),
    IntVar("PredictionHistorySize", &cv::PredictionHistorySize),
    IntVar("LogPrediction", &cv::LogPrediction),
    IntVar("UseOldPrediction", &cv::UseOldPrediction),
    IntVar("DisablePhysicsAsserts", &cv::DisablePhysicsAsserts),
    IntVar("DisablePhysicsWarnings", &cv::DisablePhysicsWarnings),
    IntVar("DisablePhysicsErrors", &cv::DisablePhysicsErrors),
    IntVar("DisablePhysicsMessages", &cv::DisablePhysicsMessages),
    FloatVar("ConsoleAlpha", &cv::ConsoleAlpha),
    IntVar("ConsoleEnable", &cv::ConsoleEnable),
    IntVar("ConsoleHistoryLen", &cv::ConsoleHistoryLen),
    IntVar("ConsoleBufferLen", &cv::ConsoleBufferLen),
    FloatVar("ConsoleLeft", &cv::ConsoleLeft),
    FloatVar("ConsoleTop", &cv::ConsoleTop),
    FloatVar("ConsoleRight", &cv::ConsoleRight),
    FloatVar("ConsoleBottom", &cv::ConsoleBottom),
    IntVar("TraceConsole", &cv::TraceConsole),
    IntVar("IPClientPort", &cv::IPClientPort),
    IntVar("IPClientPortRange", &cv::IPClientPortRange),
    IntVar("IPClientPortMRU", &cv::IPClientPortMRU),
    IntVar("BandwidthTargetClient", &cv::BandwidthTargetClient),
    IntVar("BandwidthTargetServer", &cv::BandwidthTargetServer),
    IntVar("DebugModelRez", &cv::DebugModelRez),
    IntVar("UDPSimulateLatency", &cv::UDPSimulateLatency),
    IntVar("UDPSimulateLatencyVariance", &cv::UDPSimulateLatencyVariance),
    IntVar("UDPSimulateLatencySpikeFrequency", &cv::UDPSimulateLatencySpikeFrequency),
    IntVar("UDPSimulateLatencySpikeDuration", &cv::UDPSimulateLatencySpikeDuration),
    IntVar("UDPSimulatePacketLoss", &cv::UDPSimulatePacketLoss),
    IntVar("UDPSimulateCorruption", &cv::UDPSimulateCorruption),
};

static_assert(sizeof(kEngineVars) / sizeof(kEngineVars[0]) == kEngineVarCount);

}  // namespace

const ConsoleVarDecl* con_GetEngineVarTable() { return kEngineVars; }

std::int32_t con_GetEngineVarCount() { return kEngineVarCount; }
