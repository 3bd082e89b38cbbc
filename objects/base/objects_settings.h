// The model code's settings (rows of the engine variable table).
#pragma once

#include <cstdint>

#include "core/console/engine_var_table.h"

namespace cv {

// Non-zero: the model database traces every model it builds and frees.
extern std::int32_t DebugModelRez;

}  // namespace cv

EngineVarRows GetObjectSettingRows();
