// The error reports' settings (rows of the engine variable table).
#pragma once

#include <cstdint>

namespace cv {

// The report gate: a report prints when it is at least the call site's level.
extern std::int32_t DebugLevel;
// The error log is flushed after each line while set.
extern std::int32_t AlwaysFlushLog;

}  // namespace cv
