// The world file's settings (rows of the engine variable table).
#pragma once

#include <cstdint>

#include "core/console/engine_var_table.h"

namespace cv {

// Non-zero: a world's assets load with the world.
extern std::int32_t PrefetchAssets;

}  // namespace cv

EngineVarRows GetWorldFileSettingRows();
