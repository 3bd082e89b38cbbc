/*
 * Defines the prefetch setting, on by default, and hands out its row for the engine variable
 * table.
 */
#include "world/file/world_file_settings.h"

namespace cv {

std::int32_t PrefetchAssets = 1;

}  // namespace cv

namespace {

constexpr EngineVarRow kRows[] = {
    EngineIntVar(3, "PrefetchAssets", &cv::PrefetchAssets),
};

}  // namespace

EngineVarRows GetWorldFileSettingRows() { return MakeEngineVarRows("world file", kRows); }
