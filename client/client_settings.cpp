/*
 * Defines the client's setting variables with their defaults, and a table that ties them to the
 * names and numbers they are known by. Engine code reads the variables directly, while the table
 * hands out their addresses, so a value written through a row is seen at the next read.
 * GetClientSettingRows passes the table on under the label "client".
 */
#include "client/client_settings.h"

namespace cv {

std::int32_t UpdateRate = 10;
// Milliseconds CClientMgr::Update sleeps at the end of each frame. Zero or a negative value means
// no sleep.
std::int32_t ClientSleepMS = 0;
std::int32_t ShowTickCounts = 0;
std::int32_t Prediction = 1;
std::int32_t PredictionLines = 0;
std::int32_t DebugStrings = 0;
std::int32_t SoundShowCounts = 0;
std::int32_t SoundShowHWCounts = 0;
std::int32_t ShowFrameRate = 0;
std::int32_t ScreenWidth = 640;
std::int32_t ScreenHeight = 480;
std::int32_t BitDepth = 32;
std::int32_t SoundEnable = 1;
std::int32_t PhysicsClientUpdateRate = 45;
float MaxFPS = 0.0f;
// Nothing reads these two; float targets keep their fractional defaults.
float MaxExtrapolateTime = 0.5f;
float MaxExtrapolateDist = 64.0f;
std::int32_t PredictionHistorySize = 2;
std::int32_t LogPrediction = 0;
std::int32_t UseOldPrediction = 0;
std::int32_t UpdateServer = 1;

}  // namespace cv

namespace {

// Each row's helper must fit its variable's type, EngineIntVar for std::int32_t and EngineFloatVar
// for float. The numbers rise but have gaps, so they are not positions in this array:
// ClientSleepMS is 21 yet sits second.
constexpr EngineVarRow kRows[] = {
    EngineIntVar(9, "UpdateRate", &cv::UpdateRate),
    EngineIntVar(21, "ClientSleepMS", &cv::ClientSleepMS),
    EngineIntVar(22, "ShowTickCounts", &cv::ShowTickCounts),
    EngineIntVar(23, "Prediction", &cv::Prediction, kEngineVarNotFromCommandLine),
    EngineIntVar(24, "PredictionLines", &cv::PredictionLines, kEngineVarNotFromCommandLine),
    EngineIntVar(25, "DebugStrings", &cv::DebugStrings),
    EngineIntVar(28, "SoundShowCounts", &cv::SoundShowCounts),
    EngineIntVar(29, "SoundShowHWCounts", &cv::SoundShowHWCounts),
    EngineIntVar(36, "ShowFrameRate", &cv::ShowFrameRate),
    EngineIntVar(38, "ScreenWidth", &cv::ScreenWidth),
    EngineIntVar(39, "ScreenHeight", &cv::ScreenHeight),
    EngineIntVar(40, "BitDepth", &cv::BitDepth),
    EngineIntVar(41, "SoundEnable", &cv::SoundEnable),
    EngineIntVar(48, "PhysicsClientUpdateRate", &cv::PhysicsClientUpdateRate),
    EngineFloatVar(58, "MaxFPS", &cv::MaxFPS),
    EngineFloatVar(61, "MaxExtrapolateTime", &cv::MaxExtrapolateTime, kEngineVarNotFromCommandLine),
    EngineFloatVar(62, "MaxExtrapolateDist", &cv::MaxExtrapolateDist, kEngineVarNotFromCommandLine),
    EngineIntVar(63, "PredictionHistorySize", &cv::PredictionHistorySize),
    EngineIntVar(64, "LogPrediction", &cv::LogPrediction),
    EngineIntVar(65, "UseOldPrediction", &cv::UseOldPrediction),
};

}  // namespace

// kRows has static storage, so the addresses in it stay valid for the whole run.
EngineVarRows GetClientSettingRows() { return MakeEngineVarRows("client", kRows); }
