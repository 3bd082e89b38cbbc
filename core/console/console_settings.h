// The console's settings (rows of the engine variable table).
#pragma once

#include <cstdint>

namespace cv {

extern std::int32_t NumConsoleLines;
extern float ConsoleAlpha;
extern std::int32_t ConsoleEnable;
extern std::int32_t ConsoleHistoryLen;
extern std::int32_t ConsoleBufferLen;
extern float ConsoleLeft;
extern float ConsoleTop;
extern float ConsoleRight;
extern float ConsoleBottom;
// Console lines also go to the debugger output while set.
extern std::int32_t TraceConsole;

}  // namespace cv
