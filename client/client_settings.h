// The client's settings (rows of the engine variable table): its frame,
// render mode, prediction and counters (input has its own, in
// client/input/input_settings.h).
#pragma once

#include <cstdint>

#include "core/console/engine_var_table.h"

namespace cv {

// Server updates are expected every 1 / UpdateRate seconds.
extern std::int32_t UpdateRate;
// The frame's own pause in ms; only a positive value sleeps.
extern std::int32_t ClientSleepMS;
extern std::int32_t ShowTickCounts;
extern std::int32_t Prediction;
extern std::int32_t PredictionLines;
extern std::int32_t DebugStrings;
extern std::int32_t SoundShowCounts;
extern std::int32_t SoundShowHWCounts;
extern std::int32_t ShowFrameRate;
extern std::int32_t ScreenWidth;
extern std::int32_t ScreenHeight;
extern std::int32_t BitDepth;
extern std::int32_t SoundEnable;
extern std::int32_t PhysicsClientUpdateRate;
// Frames per second at most; 0 is no limit.
extern float MaxFPS;
extern float MaxExtrapolateTime;
extern float MaxExtrapolateDist;
extern std::int32_t PredictionHistorySize;
extern std::int32_t LogPrediction;
extern std::int32_t UseOldPrediction;
// Not a variable: the console command "UpdateServer" sets it; while it is 0
// the session does not run the local server's frame.
extern std::int32_t UpdateServer;

}  // namespace cv

EngineVarRows GetClientSettingRows();
