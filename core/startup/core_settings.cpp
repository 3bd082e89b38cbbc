/*
 * Defines the core's settings with their defaults and lists them in a table that ties a number and
 * a name to each variable's address. Code reads the variables directly, while GetCoreSettingRows
 * hands out the table.
 */
#include "core/startup/core_settings.h"

#include "core/console/console_settings.h"
#include "core/errors/error_settings.h"

namespace cv {

// Read on every turn of the main loop, so a change counts from the next turn.
std::int32_t CursorCenter = 1;
std::int32_t DebugLevel = 0;
std::int32_t AlwaysFlushLog = 0;
std::int32_t NumConsoleLines = 0;
float ConsoleAlpha = 0.75f;
std::int32_t ConsoleEnable = 1;
std::int32_t ConsoleHistoryLen = 20;
std::int32_t ConsoleBufferLen = 500;
float ConsoleLeft = 0.0f;
float ConsoleTop = 0.0f;
float ConsoleRight = 1.0f;
float ConsoleBottom = 0.5f;
std::int32_t TraceConsole = 0;

}  // namespace cv

namespace {

// The row kind must match the variable's type, integer or float. The numbers have gaps (2, 13,
// 35), so they are not positions in this array.
constexpr EngineVarRow kRows[] = {
    EngineIntVar(2, "CursorCenter", &cv::CursorCenter),
    EngineIntVar(13, "DebugLevel", &cv::DebugLevel),
    EngineIntVar(35, "AlwaysFlushLog", &cv::AlwaysFlushLog),
    EngineIntVar(37, "NumConsoleLines", &cv::NumConsoleLines),
    EngineFloatVar(70, "ConsoleAlpha", &cv::ConsoleAlpha),
    EngineIntVar(71, "ConsoleEnable", &cv::ConsoleEnable),
    EngineIntVar(72, "ConsoleHistoryLen", &cv::ConsoleHistoryLen),
    EngineIntVar(73, "ConsoleBufferLen", &cv::ConsoleBufferLen),
    EngineFloatVar(74, "ConsoleLeft", &cv::ConsoleLeft),
    EngineFloatVar(75, "ConsoleTop", &cv::ConsoleTop),
    EngineFloatVar(76, "ConsoleRight", &cv::ConsoleRight),
    EngineFloatVar(77, "ConsoleBottom", &cv::ConsoleBottom),
    EngineIntVar(78, "TraceConsole", &cv::TraceConsole),
};

}  // namespace

EngineVarRows GetCoreSettingRows() { return MakeEngineVarRows("core", kRows); }
