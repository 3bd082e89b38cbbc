// The renderer's settings (rows of the engine variable table), with the
// model loader's trace until models have a folder.
#pragma once

#include <cstdint>

#include "core/console/engine_var_table.h"

namespace cv {

extern std::int32_t RenderEnable;
extern std::int32_t CollideParticles;
extern std::int32_t DebugModelRez;

}  // namespace cv

EngineVarRows GetRenderSettingRows();
