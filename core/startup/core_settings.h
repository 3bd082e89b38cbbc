// The core's settings: start-up's own, and the rows of the error reports and
// the console (core/errors/error_settings.h, core/console/console_settings.h).
#pragma once

#include <cstdint>

#include "core/console/engine_var_table.h"

namespace cv {

// The main loop keeps the cursor at the screen centre while active.
extern std::int32_t CursorCenter;

}  // namespace cv

EngineVarRows GetCoreSettingRows();
