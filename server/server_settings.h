// The server's settings (rows of the engine variable table), with those of
// the world and the physics step until those subsystems have folders.
#pragma once

#include <cstdint>

#include "core/console/engine_var_table.h"

namespace cv {

extern std::int32_t ShowLoadTimings;
// The sent-packet trace ("packet.trc") and its separators.
extern std::int32_t STracePackets;
extern std::int32_t DelimitPackets;
extern std::int32_t NetMinUnguaranteedPeriod;
extern std::int32_t NetMaxUnguaranteedPeriod;
extern std::int32_t ShowClassTicks;
extern const char* ShowClassTicksSpecific;
extern std::int32_t ShowGameTime;
// Both sides' physics steps.
extern std::int32_t PausePhysics;
extern std::int32_t PhysicsServerUpdateRate;
extern std::int32_t PhysicsMaxSteps;
extern std::int32_t BackgroundResourceLoading;
extern float DebugMaxPos;
extern std::int32_t DisablePhysicsAsserts;
extern std::int32_t DisablePhysicsWarnings;
extern std::int32_t DisablePhysicsErrors;
extern std::int32_t DisablePhysicsMessages;
// Bits per second.
extern std::int32_t BandwidthTargetServer;

}  // namespace cv

EngineVarRows GetServerSettingRows();
