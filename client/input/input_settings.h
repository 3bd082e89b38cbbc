// The input devices' settings (rows of the engine variable table).
#pragma once

#include <cstdint>

#include "core/console/engine_var_table.h"

namespace cv {

// While not 0, the devices' buffer warnings are printed.
extern std::int32_t InputDebug;
// How many changes each device buffers between two frames.
extern std::int32_t InputBuffer;

}  // namespace cv

EngineVarRows GetInputSettingRows();
