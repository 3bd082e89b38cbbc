/*
 * Defines two integer settings, both starting at 1, and exposes them by number, name and address
 * as the "render" table rows.
 */
#include "render/render_settings.h"

namespace cv {

std::int32_t RenderEnable = 1;
std::int32_t CollideParticles = 1;

}  // namespace cv

namespace {

constexpr EngineVarRow kRows[] = {
    EngineIntVar(1, "RenderEnable", &cv::RenderEnable),
    EngineIntVar(27, "CollideParticles", &cv::CollideParticles),
};

}  // namespace

EngineVarRows GetRenderSettingRows() { return MakeEngineVarRows("render", kRows); }
