/*
 * Gives each setting a starting value in a plain global and binds that global's address to a table
 * row. GetServerSettingRows hands out the rows under the name "server", so the variable table and
 * the code that reads the cv globals work on the same storage.
 */
#include "server/server_settings.h"

namespace cv {

std::int32_t ShowLoadTimings = 0;
std::int32_t STracePackets = 0;
std::int32_t DelimitPackets = 1;
std::int32_t NetMinUnguaranteedPeriod = 50;
std::int32_t NetMaxUnguaranteedPeriod = 500;
std::int32_t ShowClassTicks = 0;
// Null until a text is set, so readers must check it before use.
const char* ShowClassTicksSpecific = nullptr;
std::int32_t ShowGameTime = 0;
std::int32_t PausePhysics = 0;
std::int32_t PhysicsServerUpdateRate = 45;
std::int32_t PhysicsMaxSteps = 2;
std::int32_t BackgroundResourceLoading = 0;
float DebugMaxPos = 0.0f;
std::int32_t DisablePhysicsAsserts = 0;
std::int32_t DisablePhysicsWarnings = 1;
std::int32_t DisablePhysicsErrors = 0;
std::int32_t DisablePhysicsMessages = 1;
// 256000 bits per second is 32000 bytes per second.
std::int32_t BandwidthTargetServer = 256000;

}  // namespace cv

namespace {

// A new setting needs its global above, its extern in the header and a row here whose helper
// matches the global's type. Rows stand in ascending order of number, with gaps.
constexpr EngineVarRow kRows[] = {
    EngineIntVar(4, "ShowLoadTimings", &cv::ShowLoadTimings),
    EngineIntVar(5, "STracePackets", &cv::STracePackets),
    EngineIntVar(6, "DelimitPackets", &cv::DelimitPackets),
    EngineIntVar(19, "NetMinUnguaranteedPeriod", &cv::NetMinUnguaranteedPeriod),
    EngineIntVar(20, "NetMaxUnguaranteedPeriod", &cv::NetMaxUnguaranteedPeriod),
    EngineIntVar(42, "ShowClassTicks", &cv::ShowClassTicks),
    EngineTextVar(43, "ShowClassTicksSpecific", &cv::ShowClassTicksSpecific),
    EngineIntVar(44, "ShowGameTime", &cv::ShowGameTime),
    EngineIntVar(47, "PausePhysics", &cv::PausePhysics),
    EngineIntVar(49, "PhysicsServerUpdateRate", &cv::PhysicsServerUpdateRate),
    EngineIntVar(50, "PhysicsMaxSteps", &cv::PhysicsMaxSteps),
    EngineIntVar(57, "BackgroundResourceLoading", &cv::BackgroundResourceLoading),
    EngineFloatVar(60, "DebugMaxPos", &cv::DebugMaxPos),
    EngineIntVar(66, "DisablePhysicsAsserts", &cv::DisablePhysicsAsserts),
    EngineIntVar(67, "DisablePhysicsWarnings", &cv::DisablePhysicsWarnings),
    EngineIntVar(68, "DisablePhysicsErrors", &cv::DisablePhysicsErrors),
    EngineIntVar(69, "DisablePhysicsMessages", &cv::DisablePhysicsMessages),
    EngineIntVar(83, "BandwidthTargetServer", &cv::BandwidthTargetServer),
};

}  // namespace

EngineVarRows GetServerSettingRows() { return MakeEngineVarRows("server", kRows); }
