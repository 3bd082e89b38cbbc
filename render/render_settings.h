// The renderer's settings (rows of the engine variable table).
#pragma once

#include <cstdint>

#include "core/console/engine_var_table.h"

namespace cv {

extern std::int32_t RenderEnable;
extern std::int32_t CollideParticles;

}  // namespace cv

EngineVarRows GetRenderSettingRows();
